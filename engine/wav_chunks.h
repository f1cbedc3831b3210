// The RIFF chunk walk of a WAV file: where its format chunk and its data
// chunk stand, found by the chunk sizes from offset 12 on. Every other chunk
// (JUNK, bext, LIST, fact, ...) is stepped over; a chunk of odd size is
// followed by one pad byte, as RIFF requires.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace vek::engine {

struct ChunkPlace {
  int64_t body = -1;  // offset of the first byte after the chunk's 8-byte header; -1: not found
  int64_t size = 0;   // bytes of the body that lie in the file
  bool found() const { return body >= 0; }
};

struct WavChunks {
  ChunkPlace format;
  // The data chunk ends where its size says, or at the end of the file when
  // that size runs past the end or is 0 or 0xFFFFFFFF (as a writer that
  // streams leaves it): then `toEnd` is set.
  ChunkPlace data;
  bool dataToEnd = false;
  // A chunk ran past the end of the file before a whole format chunk was met.
  bool overrunBeforeFormat = false;
};

// Walks the chunks of an open file; the read position is left anywhere. A
// read error ends the walk as the end of the file would.
WavChunks walkWavChunks(platform::File& file);

}  // namespace vek::engine
