// The WAV files the encoder takes, defined once for the engine that reads
// them and for vek that decides whether a file can go to it untouched: the
// accepted sample rates, the PCM and extensible format rule, the RIFF chunk
// walk and the canonical 44-byte header that vek writes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/byte_io.h"

namespace vek::wav {

// The nine sample rates the encoder accepts, lowest first; no other rate,
// however close.
inline constexpr std::array<uint32_t, 9> kAcceptedRates = {8000,  11025, 12000, 16000, 22050,
                                                           24000, 32000, 44100, 48000};

constexpr bool isAcceptedRate(uint32_t hertz) {
  return std::find(kAcceptedRates.begin(), kAcceptedRates.end(), hertz) != kAcceptedRates.end();
}

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
inline constexpr size_t kPlainFormatSize = 16;
inline constexpr size_t kExtensibleFormatSize = 40;
// KSDATAFORMAT_SUBTYPE_PCM, as its bytes stand in the file.
inline constexpr std::array<uint8_t, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct FormatFields {
  uint16_t formatTag = 0;  // kFormatPcm also for an extensible chunk of 16-bit PCM
  int16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
};

// Reads a format chunk's body, which holds at least kPlainFormatSize bytes.
// WAVE_FORMAT_EXTENSIBLE whose sub-format is PCM with 16 valid bits reads as
// format tag 1: the same samples under a longer format chunk, as many tools
// write plain 16-bit files.
inline FormatFields readFormat(std::span<const uint8_t> body) {
  platform::ByteReader reader(body);
  FormatFields f;
  f.formatTag = reader.u16le();
  f.channels = reader.s16le();
  f.sampleRate = reader.u32le();
  reader.skip(6);  // byte rate, block alignment
  f.bitsPerSample = reader.u16le();
  if (f.formatTag == kFormatExtensible && body.size() >= kExtensibleFormatSize) {
    const uint16_t extensionSize = reader.u16le();
    const uint16_t validBits = reader.u16le();
    reader.skip(4);  // channel mask
    const auto subFormat = reader.bytes(kPcmSubFormat.size());
    if (extensionSize >= 22 && validBits == 16 &&
        std::equal(subFormat.begin(), subFormat.end(), kPcmSubFormat.begin())) {
      f.formatTag = kFormatPcm;
    }
  }
  return f;
}

// True when the encoder takes samples of this format as they are.
inline bool isEncodable(const FormatFields& f) {
  return f.formatTag == kFormatPcm && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2) &&
         isAcceptedRate(f.sampleRate);
}

struct ChunkPlace {
  int64_t body = -1;  // offset of the first byte after the chunk's 8-byte header; -1: not found
  int64_t size = 0;   // bytes of the body that lie in the file
  bool found() const { return body >= 0; }
};

struct WavChunks {
  ChunkPlace format;
  // The data chunk ends where its size says, or at the end of the file when
  // that size runs past the end or is 0 or 0xFFFFFFFF (as a writer that
  // streams leaves it): then `dataToEnd` is set.
  ChunkPlace data;
  bool dataToEnd = false;
  uint32_t dataDeclared = 0;  // the size the data chunk's header gives
  // A chunk ran past the end of the file before a whole format chunk was met.
  bool overrunBeforeFormat = false;
};

inline constexpr int64_t kFirstChunk = 12;  // after "RIFF", the RIFF size and "WAVE"
inline constexpr int64_t kChunkHeader = 8;

// The RIFF chunk walk of a file of `length` bytes: where its format chunk
// and its data chunk stand, found by the chunk sizes from offset 12 on. Every
// other chunk (JUNK, bext, LIST, fact, ...) is stepped over; a chunk of odd
// size is followed by one pad byte, as RIFF requires. `readHeader(at, out)`
// fills the 8 bytes at offset `at`; a false answer ends the walk as the end
// of the file would.
template <typename ReadHeader>
WavChunks walkChunks(int64_t length, ReadHeader&& readHeader) {
  constexpr uint32_t kStreamedSize = 0xFFFFFFFFu;
  WavChunks out;
  std::array<uint8_t, kChunkHeader> raw{};
  for (int64_t at = kFirstChunk; at + kChunkHeader <= length && readHeader(at, raw);) {
    platform::ByteReader reader(raw);
    const auto id = reader.bytes(4);
    const uint32_t size = reader.u32le();
    const auto is = [&](const char* name) { return std::memcmp(id.data(), name, 4) == 0; };
    const int64_t body = at + kChunkHeader;
    const int64_t end = body + int64_t{size};
    if (is("data")) {
      out.dataDeclared = size;
      out.dataToEnd = size == 0 || size == kStreamedSize || end > length;
      out.data = {body, (out.dataToEnd ? length : end) - body};
      if (out.format.found() || out.dataToEnd) break;
    } else if (end > length) {
      out.overrunBeforeFormat = !out.format.found();
      break;
    } else if (is("fmt ")) {
      out.format = {body, int64_t{size}};
      if (out.data.found()) break;
    }
    at = end + (size & 1);
  }
  return out;
}

// The walk over bytes held in memory.
inline WavChunks walkChunks(std::span<const uint8_t> file) {
  return walkChunks(static_cast<int64_t>(file.size()), [&](int64_t at, std::array<uint8_t, kChunkHeader>& out) {
    std::memcpy(out.data(), file.data() + at, out.size());
    return true;
  });
}

inline constexpr size_t kCanonicalHeaderSize = 44;

// The canonical header: RIFF, a 16-byte PCM "fmt " chunk first, then "data".
// A data size beyond what the RIFF size can count is capped; the engine
// reads a data chunk that runs past the end of the file to its end.
inline std::vector<uint8_t> canonicalHeader(uint32_t rate, uint16_t channels, uint64_t dataBytes) {
  const uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes);
  const auto block = static_cast<uint16_t>(channels * 2);
  std::vector<uint8_t> header;
  platform::ByteWriter put(header);
  put.putText("RIFF");
  put.putU32le(36 + data);
  put.putText("WAVEfmt ");
  put.putU32le(kPlainFormatSize);
  put.putU16le(kFormatPcm);
  put.putU16le(channels);
  put.putU32le(rate);
  put.putU32le(rate * block);
  put.putU16le(block);
  put.putU16le(16);
  put.putText("data");
  put.putU32le(data);
  return header;
}

}  // namespace vek::wav
