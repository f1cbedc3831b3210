// See wav_file.h.
#include "cli/input/wav_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include "cli/io/shared_folder.h"
#include "platform/byte_io.h"
#include "wav/wav_format.h"

namespace vek::cli {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The tune: a rising and falling arpeggio, eight notes a bar at 120 beats a
// minute, over a bass note per bar; frequencies in Hz.
constexpr std::array<double, 8> kArpeggio = {261.63, 329.63, 392.00, 523.25, 659.25, 523.25, 392.00, 329.63};
constexpr std::array<double, 4> kBass = {65.41, 55.00, 87.31, 98.00};  // C A F G
constexpr double kNoteSeconds = 0.25;

// One stereo frame of the tune at time t.
std::array<double, 2> tuneAt(double t) {
  const double twoPi = 2 * std::numbers::pi;
  auto note = static_cast<long>(t / kNoteSeconds);
  double inNote = t - note * kNoteSeconds;
  double f = kArpeggio[note % kArpeggio.size()];
  // A quick attack and an exponential fall keep the notes apart.
  double env = std::min(1.0, inNote / 0.01) * std::exp(-6.0 * inNote);
  double lead = env * (std::sin(twoPi * f * t) + 0.3 * std::sin(twoPi * 2 * f * t));
  double bass = 0.5 * std::sin(twoPi * kBass[(note / 8) % kBass.size()] * t);
  // The lead moves from side to side from note to note; the bass is centred.
  double pan = (note % 2 == 0) ? 0.7 : 0.3;
  return {0.35 * (lead * (1 - pan) * 2 + bass), 0.35 * (lead * pan * 2 + bass)};
}

}  // namespace

namespace {

// The example's file, made or emptied by the rules of shared folders
// (shared_folder.h); a name that is no regular file (a device, a FIFO) is
// opened as it is. Null with `problem` set when it cannot be had.
FilePtr createExampleFile(const std::string& path, std::string& problem) {
  OutputOpen out = openOutputFile(path, path);
  if (!out.refusal.empty()) {
    problem = out.refusal;
    return nullptr;
  }
  FilePtr file;
  if (out.fd >= 0 && (out.created || ::ftruncate(out.fd, 0) == 0)) {
    file.reset(::fdopen(out.fd, "wb"));
  } else if (out.fd >= 0) {
    out.error = errno;
  } else if (out.error == 0) {
    file.reset(std::fopen(path.c_str(), "wb"));
    out.error = errno;
  }
  if (!file && out.fd >= 0) ::close(out.fd);
  if (!file) problem = "cannot create '" + path + "': " + std::strerror(out.error != 0 ? out.error : errno);
  return file;
}

}  // namespace

std::string writeExampleWav(const std::string& path, double seconds, WavFormat format) {
  if (format.channels != 1 && format.channels != 2) return "the example has 1 or 2 channels";
  if (!(seconds > 0)) return "the example needs a length above 0 seconds";
  uint64_t frames = static_cast<uint64_t>(std::llround(seconds * format.sampleRate));
  uint64_t dataBytes = frames * format.channels * 2;
  if (dataBytes > 0xFFFFFFFFull - 36) return "the example would be too long for a WAV file";

  std::string problem;
  const std::vector<uint8_t> header = wav::canonicalHeader(format.sampleRate, format.channels, dataBytes);

  FilePtr file = createExampleFile(path, problem);
  if (!file) return problem;
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();

  std::vector<uint8_t> block;
  block.reserve(4096 * 4);
  platform::ByteWriter putSample(block);
  for (uint64_t i = 0; ok && i < frames; ++i) {
    std::array<double, 2> frame = tuneAt(static_cast<double>(i) / format.sampleRate);
    if (format.channels == 1) frame[0] = (frame[0] + frame[1]) / 2;
    for (uint16_t c = 0; c < format.channels; ++c) {
      long s = std::lround(std::clamp(frame[c], -1.0, 1.0) * 32767.0);
      putSample.putU16le(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    if (block.size() >= 4096 * 4 || i + 1 == frames) {
      ok = std::fwrite(block.data(), 1, block.size(), file.get()) == block.size();
      block.clear();
    }
  }
  int err = errno;
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::remove(path.c_str());
    return "cannot write '" + path + "': " + std::strerror(err);
  }
  return {};
}

double WavInfo::seconds() const {
  uint64_t frameBytes = static_cast<uint64_t>(channels) * (bitsPerSample / 8);
  if (sampleRate == 0 || frameBytes == 0) return 0;
  return static_cast<double>(dataBytes / frameBytes) / sampleRate;
}

std::optional<WavInfo> readWavInfo(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  long length = std::ftell(file.get());
  if (length < 12 || std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;

  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file.get()) != 12) return std::nullopt;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;

  WavInfo info;
  bool haveFormat = false;
  uint64_t pos = 12;
  while (pos + 8 <= static_cast<uint64_t>(length)) {
    uint8_t chunk[8];
    if (std::fseek(file.get(), static_cast<long>(pos), SEEK_SET) != 0 || std::fread(chunk, 1, 8, file.get()) != 8) {
      return std::nullopt;
    }
    platform::ByteReader chunkHeader(chunk);
    chunkHeader.skip(4);  // the id
    uint32_t size = chunkHeader.u32le();
    uint64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, file.get()) != 16) return std::nullopt;
      platform::ByteReader f(fmt);
      if (f.u16le() != 1) return std::nullopt;  // PCM only
      info.channels = f.u16le();
      info.sampleRate = f.u32le();
      f.skip(6);  // bytes per second, block align
      info.bitsPerSample = f.u16le();
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return std::nullopt;
      info.dataBytes = std::min<uint64_t>(size, static_cast<uint64_t>(length) - body);
      return info;
    }
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return std::nullopt;
}

}  // namespace vek::cli
