// The sample data of a WAV input that vek may cut into segments, and the
// writing of one segment as a WAV file of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

struct PcmSource {
  uint64_t dataOffset = 0;    // first sample byte in the file
  uint64_t sampleFrames = 0;  // whole sample frames (one word per channel) the engine reads
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t frameBytes() const { return 2u * channels; }
};

// The samples the engine encodes from `path`, when the file is a WAV the
// engine takes as it is (wav/wav_format.h): its format chunk and its data
// chunk found by the chunk walk, the samples where the data chunk says, to
// the end of the file or to the chunk's end. Any other file gives nullopt
// and is encoded as one job.
std::optional<PcmSource> locateSplittableSamples(const std::string& path);
// The same for the file open at `fd` (a regular file, read at offsets).
std::optional<PcmSource> locateSplittableSamples(int fd);

// Writes sample frames [first, first + count) of `source` (read from the
// input open at `inputFd`, at offsets, so that several processes may copy
// from one descriptor at once) as a canonical 44-byte-header WAV file at `outputPath`,
// streamed through a small buffer. The file is created new (never over an
// existing name). Returns the empty text or what went wrong.
std::string writeSegmentWav(int inputFd, const PcmSource& source, uint64_t first, uint64_t count,
                            const std::string& outputPath);

}  // namespace vek::cli
