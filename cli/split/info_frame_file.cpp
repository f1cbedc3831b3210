// See info_frame_file.h.
#include "cli/split/info_frame_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <vek/file_sharing.h>
#include <vek/messages.h>
#include "cli/input/wav_file.h"
#include "cli/mp3/info_frame.h"
#include "cli/mp3/mp3_frames.h"
#include "cli/split/segment_source.h"

namespace vek::cli {

namespace {

constexpr size_t kMoveBlock = 256 * 1024;

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Moves the file's bytes `by` bytes on, from the end backwards, so that no
// byte is overwritten before it has been moved.
bool shiftForward(vek::SharedFile& file, int64_t length, int64_t by) {
  std::vector<uint8_t> block(kMoveBlock);
  int64_t end = length;
  while (end > 0) {
    const int64_t begin = end > static_cast<int64_t>(kMoveBlock) ? end - static_cast<int64_t>(kMoveBlock) : 0;
    const size_t n = static_cast<size_t>(end - begin);
    if (!file.seek(begin) || file.read(block.data(), n) != static_cast<int64_t>(n)) return false;
    if (!file.seek(begin + by) || !file.writeAll(block.data(), n)) return false;
    end = begin;
  }
  return true;
}

}  // namespace

std::string addInfoFrame(const std::string& path, uint64_t inputSamples, uint32_t inputRate) {
  vek::SharedFile file = vek::SharedFile::open(path, vek::SharedFile::Mode::ReadWriteExisting);
  if (!file.isOpen()) return failure("cannot open", path);
  StreamTally tally;
  std::vector<uint8_t> firstHeader;
  FrameHeader shape;
  {
    FrameReader reader([&file](void* buffer, std::size_t n) { return file.read(buffer, n); });
    while (auto frame = reader.next()) {
      if (firstHeader.empty()) {
        if (!infoTagName(*frame).empty()) return {};
        firstHeader.assign(frame->begin(), frame->begin() + 4);
        shape = reader.header();
      }
      tally.add(*frame, reader.header().bitrateKbps);
    }
    if (reader.failed() || firstHeader.empty()) return {};
  }
  // The samples the stream stands for, at its own rate (libmp3lame may have
  // resampled; then to the nearest sample).
  const uint64_t samples =
      shape.sampleRate == inputRate ? inputSamples : (inputSamples * shape.sampleRate + inputRate / 2) / inputRate;
  const int64_t padding =
      static_cast<int64_t>(tally.frames()) * shape.samples() - kEncoderDelay - static_cast<int64_t>(samples);
  if (padding < 0 || padding > 0xFFF) return {};
  auto frame = buildInfoFrame(firstHeader, tally, {kEncoderDelay, static_cast<int>(padding)});
  if (!frame) return {};
  const int64_t length = file.size();
  if (length < 0 || !shiftForward(file, length, static_cast<int64_t>(frame->size())) || !file.seek(0) ||
      !file.writeAll(frame->data(), frame->size()) || !file.close()) {
    return failure("cannot write the info frame into", path);
  }
  return {};
}

JobOutcome finishEncodedFile(const std::string& inputPosix, const std::string& outputPosix,
                             const EncodeSettings& settings, const JobOutcome& outcome) {
  if (outcome.code != 0 || settings.vbr || !settings.infoFrame) return outcome;
  // The samples the engine encoded: to the end of the file for a plain WAV,
  // else as far as its data chunk reaches.
  uint64_t samples = 0;
  uint32_t rate = 0;
  if (auto source = locateSplittableSamples(inputPosix)) {
    samples = source->sampleFrames;
    rate = source->sampleRate;
  } else if (auto wav = readWavInfo(inputPosix); wav && wav->channels > 0) {
    samples = wav->dataBytes / (2u * wav->channels);
    rate = wav->sampleRate;
  } else {
    return outcome;
  }
  if (addInfoFrame(outputPosix, samples, rate).empty()) return outcome;
  return {vek::resultNumber(kResultOutputWriteFailed), vek::resultMessage(kResultOutputWriteFailed)};
}

}  // namespace vek::cli
