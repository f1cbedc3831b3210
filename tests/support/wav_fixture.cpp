/*
 * Builds WAV bytes for tests and writes them to disk. The chunks go into a body buffer first,
 * because the RIFF header in front needs the body's final length; the format and data chunks are
 * likewise filled in full before putChunk writes their sizes. Samples stay interleaved 16-bit
 * words throughout, whatever the header fields claim.
 */
#include "tests/support/wav_fixture.h"

#include <cmath>
#include <stdexcept>

#include "platform/byte_io.h"

namespace vek::test {
namespace {

void putChunk(platform::ByteWriter& out, const WavChunk& chunk) {
  if (chunk.id.size() != 4) throw std::invalid_argument("a chunk id has four characters");
  out.putText(chunk.id);
  out.putU32le(static_cast<uint32_t>(chunk.body.size()));
  out.putBytes(chunk.body);
  // The pad byte puts the next chunk at an even offset and is left out of the size field: a 3-byte
  // body has size 3 and takes 12 bytes in all.
  if (chunk.body.size() % 2 != 0) out.putU8(0);
}

}  // namespace

std::vector<int16_t> toneSamples(int channels, uint32_t sampleRate, size_t frames) {
  std::vector<int16_t> samples;
  samples.reserve(frames * static_cast<size_t>(channels));
  // With a rate of 0 the division below would give NaN or infinity, which lround cannot convert,
  // so 44100 is the divisor then.
  const double rate = sampleRate == 0 ? 44100.0 : static_cast<double>(sampleRate);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int c = 0; c < channels; ++c) {
      const double frequency = c == 0 ? 440.0 : 660.0;
      samples.push_back(static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * frequency * t))));
    }
  }
  return samples;
}

Bytes makeWav(const WavLayout& layout, std::span<const int16_t> samples) {
  Bytes body;
  platform::ByteWriter out(body);
  out.putText("WAVE");
  for (const auto& chunk : layout.chunksBeforeFormat) putChunk(out, chunk);

  Bytes format;
  platform::ByteWriter fmt(format);
  const uint16_t channels = static_cast<uint16_t>(layout.channels);
  const uint16_t blockAlign = static_cast<uint16_t>(channels * layout.bitsPerSample / 8);
  fmt.putU16le(layout.formatTag);
  fmt.putU16le(channels);
  fmt.putU32le(layout.sampleRate);
  fmt.putU32le(layout.sampleRate * blockAlign);
  fmt.putU16le(blockAlign);
  fmt.putU16le(layout.bitsPerSample);
  // A size below 16 has no effect: the fields above already fill 16 bytes.
  if (layout.formatChunkSize > format.size()) fmt.putZeros(layout.formatChunkSize - format.size());
  putChunk(out, {"fmt ", format});

  for (const auto& chunk : layout.chunksBeforeData) putChunk(out, chunk);
  Bytes data;
  platform::ByteWriter pcm(data);
  for (int16_t s : samples) pcm.putU16le(static_cast<uint16_t>(s));
  putChunk(out, {"data", data});
  for (const auto& chunk : layout.chunksAfterData) putChunk(out, chunk);

  Bytes file;
  platform::ByteWriter riff(file);
  riff.putText("RIFF");
  // Counts everything after these first 8 bytes: 36 plus the data size for the default layout.
  riff.putU32le(static_cast<uint32_t>(body.size()));
  riff.putBytes(body);
  return file;
}

void writeWav(const std::string& path, const WavLayout& layout, std::span<const int16_t> samples) {
  writeFile(path, makeWav(layout, samples));
}

void writeToneWav(const std::string& path, int channels, uint32_t sampleRate, size_t frames) {
  WavLayout layout;
  layout.channels = static_cast<int16_t>(channels);
  layout.sampleRate = sampleRate;
  writeWav(path, layout, toneSamples(channels, sampleRate, frames));
}

std::vector<int16_t> wordsOf(std::span<const uint8_t> bytes) {
  std::vector<int16_t> words;
  words.reserve(bytes.size() / 2);
  // An odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    words.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return words;
}

}  // namespace vek::test
