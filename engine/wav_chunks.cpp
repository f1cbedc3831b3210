/*
 * Steps from chunk header to chunk header, recording where the format and data bodies lie without
 * reading them. The walk stops once both are found, or earlier when a chunk reaches or passes the
 * end of the file or no whole header can be read.
 */
#include "engine/wav_chunks.h"

#include <array>
#include <cstring>

#include "platform/byte_io.h"

namespace vek::engine {
namespace {

constexpr int64_t kFirstChunk = 12;  // after "RIFF", the RIFF size and "WAVE"
constexpr int64_t kChunkHeader = 8;
constexpr uint32_t kStreamedSize = 0xFFFFFFFFu;

struct ChunkHeader {
  std::array<char, 4> id{};
  uint32_t size = 0;
  bool is(const char* name) const { return std::memcmp(id.data(), name, 4) == 0; }
};

bool readChunkHeader(platform::File& file, int64_t at, ChunkHeader& header) {
  std::array<uint8_t, kChunkHeader> raw{};
  if (!file.seek(at) || file.read(raw.data(), raw.size()) != kChunkHeader) return false;
  platform::ByteReader reader(raw);
  std::memcpy(header.id.data(), reader.bytes(4).data(), 4);
  header.size = reader.u32le();
  return true;
}

}  // namespace

WavChunks walkWavChunks(platform::File& file) {
  WavChunks out;
  const int64_t length = file.size();
  ChunkHeader header;
  for (int64_t at = kFirstChunk; at + kChunkHeader <= length && readChunkHeader(file, at, header);) {
    const int64_t body = at + kChunkHeader;
    // Summed in 64 bits, so a size near 4 GiB cannot wrap and send the walk backwards.
    const int64_t end = body + int64_t{header.size};
    if (header.is("data")) {
      out.dataToEnd = header.size == 0 || header.size == kStreamedSize || end > length;
      out.data = {body, (out.dataToEnd ? length : end) - body};
      // Data that runs to the end leaves no place for a later chunk; otherwise the walk goes on to
      // look for a format chunk behind it.
      if (out.format.found() || out.dataToEnd) break;
    } else if (end > length) {
      out.overrunBeforeFormat = !out.format.found();
      break;
    } else if (header.is("fmt ")) {
      out.format = {body, int64_t{header.size}};
      if (out.data.found()) break;
    }
    // A body at 44 of size 5 ends at 49, and its pad byte puts the next header at 50.
    at = end + (header.size & 1);
  }
  return out;
}

}  // namespace vek::engine
