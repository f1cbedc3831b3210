// The encode job's input side: whether a file is a WAV file the job can
// encode (16-bit PCM, one or two channels, one of nine sample rates), and
// where its sample data starts and ends.
//
// Both walk the RIFF chunks by their sizes (wav_chunks.h): the format chunk
// and the data chunk are found wherever they stand, every other chunk is
// stepped over. A file without a format chunk is judged by the fields at the
// fixed offsets of the canonical 44-byte layout; a file without a data chunk
// is read from offset 60 to its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace vek::engine {

// CheckWavHeader's statuses. Every non-zero status ends a job with the same
// result; the values only tell the reasons apart inside the engine.
enum WavStatus : int32_t {
  kWavAccepted = 0,
  kWavOpenFailed = 1,
  kWavNotRiffWave = 2,
  kWavNotPcm = 3,
  kWavDamagedChunks = 5,  // a chunk overruns the file before the format chunk, or that chunk is too short
  kWavNot16Bit = 7,
  kWavBadChannels = 8,
  kWavBadSampleRate = 19,
};

// SeekSampleData's answer when the samples run to the end of the file.
inline constexpr int64_t kSamplesToEndOfFile = -1;

// Checks the header of the WAV file at a Windows path (ANSI). Returns
// kWavAccepted or the first failing check's status. `channels` and
// `sampleRate` are written once their checks are reached; use them only after
// kWavAccepted. The file is opened and closed here.
//
// Format tag 1 (PCM) is accepted, and so is WAVE_FORMAT_EXTENSIBLE (0xFFFE)
// whose sub-format is PCM with 16 valid bits: the same samples under a longer
// format chunk, as many tools write plain 16-bit files.
int32_t CheckWavHeader(std::string_view inputPath, int32_t& channels, int32_t& sampleRate);

// Leaves the read position of an open file at the first sample byte, the
// body of its data chunk, and returns the number of sample bytes there: the
// data chunk's size, or kSamplesToEndOfFile when that size runs past the end
// of the file or is 0 or 0xFFFFFFFF. Without a data chunk the position is
// offset 60 (possibly beyond the end) and the answer kSamplesToEndOfFile.
// Cannot fail.
int64_t SeekSampleData(platform::File& file);

}  // namespace vek::engine
