// The RIFF chunk walk (wav/wav_format.h) over an open file.
#pragma once

#include "platform/file.h"
#include "wav/wav_format.h"

namespace vek::engine {

using wav::ChunkPlace;
using wav::WavChunks;

// Walks the chunks of an open file; the read position is left anywhere. A
// read error ends the walk as the end of the file would.
WavChunks walkWavChunks(platform::File& file);

}  // namespace vek::engine
