#include "engine/wav_input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "engine/wav_chunks.h"
#include "platform/byte_io.h"

namespace vek::engine {
namespace {

constexpr size_t kHeaderArea = 136;
constexpr int64_t kFallbackDataOffset = 60;
constexpr size_t kFixedFormatAt = 20;  // the format chunk's body in the canonical layout
using wav::FormatFields;
using wav::kExtensibleFormatSize;
using wav::kPlainFormatSize;
using wav::readFormat;

// The format chunk's body, up to the extensible layout's 40 bytes; empty
// when it cannot be read whole.
std::vector<uint8_t> readFormatBody(platform::File& file, const ChunkPlace& format) {
  std::vector<uint8_t> body(static_cast<size_t>(std::min<int64_t>(format.size, kExtensibleFormatSize)));
  if (!file.seek(format.body) || file.read(body.data(), body.size()) != static_cast<int64_t>(body.size())) {
    body.clear();
  }
  return body;
}

int32_t checkFields(const FormatFields& f, int32_t& channels, int32_t& sampleRate) {
  int32_t status = kWavAccepted;
  if (f.formatTag != wav::kFormatPcm) status = kWavNotPcm;  // noted; the checks go on
  if (f.bitsPerSample != 16) return kWavNot16Bit;
  channels = f.channels;
  if (f.channels != 1 && f.channels != 2) return kWavBadChannels;
  sampleRate = static_cast<int32_t>(f.sampleRate);
  if (!wav::isAcceptedRate(f.sampleRate)) status = kWavBadSampleRate;
  return status;
}

}  // namespace

int32_t CheckWavHeader(std::string_view inputPath, int32_t& channels, int32_t& sampleRate) {
  platform::File file = platform::File::open(inputPath, platform::File::Mode::Read);
  if (!file.isOpen()) return kWavOpenFailed;

  // A short file is judged with zeros in place of the missing bytes; so is one
  // whose read fails.
  std::array<uint8_t, kHeaderArea> header{};
  if (file.read(header.data(), header.size()) < 0) header.fill(0);
  platform::ByteReader reader(header);
  if (!reader.match("RIFF")) return kWavNotRiffWave;
  reader.seek(8);
  if (!reader.match("WAVE")) return kWavNotRiffWave;

  const WavChunks chunks = walkWavChunks(file);
  if (chunks.overrunBeforeFormat) return kWavDamagedChunks;
  if (!chunks.format.found()) {
    return checkFields(readFormat(std::span(header).subspan(kFixedFormatAt, kPlainFormatSize)), channels, sampleRate);
  }
  const std::vector<uint8_t> body = readFormatBody(file, chunks.format);
  file.close();
  if (body.size() < kPlainFormatSize) return kWavDamagedChunks;
  return checkFields(readFormat(body), channels, sampleRate);
}

int64_t SeekSampleData(platform::File& file) {
  const WavChunks chunks = walkWavChunks(file);
  if (!chunks.data.found()) {
    file.seek(kFallbackDataOffset);
    return kSamplesToEndOfFile;
  }
  file.seek(chunks.data.body);
  return chunks.dataToEnd ? kSamplesToEndOfFile : chunks.data.size;
}

}  // namespace vek::engine
