/*
 * Feeds the shared chunk walker headers read on demand from an open file.
 */
#include "engine/wav_chunks.h"

namespace vek::engine {

WavChunks walkWavChunks(platform::File& file) {
  return wav::walkChunks(file.size(), [&](int64_t at, std::array<uint8_t, wav::kChunkHeader>& out) {
    // A short read fails too, so a partial header never counts.
    return file.seek(at) && file.read(out.data(), out.size()) == wav::kChunkHeader;
  });
}

}  // namespace vek::engine
