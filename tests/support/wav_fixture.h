// WAV files for tests: 16-bit PCM data behind a header of any layout, so a
// test can build the canonical 44-byte file as well as the odd ones (a longer
// format chunk, chunks before the format or the data chunk, wrong fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace vek::test {

struct WavChunk {
  std::string id;  // four characters
  Bytes body;      // an odd-sized body is followed by a pad byte
};

// The header fields as written, unchecked: a test may write any value.
struct WavLayout {
  uint16_t formatTag = 1;  // 1 = PCM
  int16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bitsPerSample = 16;
  // 16 is the canonical format chunk; a larger size pads the chunk with zeros
  // (18 gives the extension size field, set to 0).
  uint32_t formatChunkSize = 16;
  std::vector<WavChunk> chunksBeforeFormat;
  std::vector<WavChunk> chunksBeforeData;
  std::vector<WavChunk> chunksAfterData;
};

// A two-tone signal: 16-bit words, interleaved left, right when two channels.
std::vector<int16_t> toneSamples(int channels, uint32_t sampleRate, size_t frames);

// RIFF/WAVE bytes: the chunks before the format chunk, the format chunk, the
// chunks before the data chunk, the data chunk holding `samples`
// little-endian, then the chunks after it. With the defaults and no extra
// chunks this is the canonical 44-byte header.
Bytes makeWav(const WavLayout& layout, std::span<const int16_t> samples);

void writeWav(const std::string& path, const WavLayout& layout, std::span<const int16_t> samples);

// A canonical WAV file holding `frames` frames of toneSamples().
void writeToneWav(const std::string& path, int channels, uint32_t sampleRate, size_t frames);

// The little-endian words of a byte range (the inverse of the data chunk).
std::vector<int16_t> wordsOf(std::span<const uint8_t> bytes);

}  // namespace vek::test
