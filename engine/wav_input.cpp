#include "engine/wav_input.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_io.h"

namespace vek::engine {
namespace {

constexpr size_t kHeaderArea = 136;
constexpr size_t kSearchLength = 100;
// Longer than the search, so a 4-byte comparison at position 99 reads zeros
// and never runs past the window.
constexpr size_t kSearchWindow = kSearchLength + 4;
constexpr int64_t kFallbackDataOffset = 60;

constexpr std::array<uint32_t, 9> kAcceptedRates = {8000,  11025, 12000, 16000, 22050,
                                                    24000, 32000, 44100, 48000};

}  // namespace

bool isAcceptedSampleRate(uint32_t hertz) {
  return std::find(kAcceptedRates.begin(), kAcceptedRates.end(), hertz) != kAcceptedRates.end();
}

int32_t CheckWavHeader(std::string_view inputPath, int32_t& channels, int32_t& sampleRate) {
  platform::File file = platform::File::open(inputPath, platform::File::Mode::Read);
  if (!file.isOpen()) return kWavOpenFailed;

  // A short file is judged with zeros in place of the missing bytes; so is one
  // whose read fails.
  std::array<uint8_t, kHeaderArea> header{};
  if (file.read(header.data(), header.size()) < 0) header.fill(0);
  file.close();

  platform::ByteReader reader(header);
  if (!reader.match("RIFF")) return kWavNotRiffWave;
  reader.seek(8);
  if (!reader.match("WAVE")) return kWavNotRiffWave;

  reader.seek(20);
  const uint16_t formatTag = reader.u16le();
  const int16_t channelCount = reader.s16le();
  const uint32_t rate = reader.u32le();
  reader.seek(34);
  const uint16_t bitsPerSample = reader.u16le();

  int32_t status = kWavAccepted;
  if (formatTag != 1) status = kWavNotPcm;  // noted; the checks go on
  if (bitsPerSample != 16) return kWavNot16Bit;
  channels = channelCount;
  if (channelCount != 1 && channelCount != 2) return kWavBadChannels;
  sampleRate = static_cast<int32_t>(rate);
  if (!isAcceptedSampleRate(rate)) status = kWavBadSampleRate;
  return status;
}

void SeekSampleData(platform::File& file) {
  std::array<uint8_t, kSearchWindow> window{};
  file.seek(0);
  const int64_t got = file.read(window.data(), kSearchLength);
  if (got < static_cast<int64_t>(kSearchLength)) {
    file.seek(kFallbackDataOffset);
    return;
  }
  // The first "data" wins, wherever it stands, also inside another chunk.
  for (size_t p = 0; p < kSearchLength; ++p) {
    if (std::memcmp(window.data() + p, "data", 4) == 0) {
      file.seek(static_cast<int64_t>(p) + 8);
      return;
    }
  }
  file.seek(kFallbackDataOffset);
}

}  // namespace vek::engine
