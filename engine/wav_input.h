// The encode job's input side: whether a file is a WAV file the job can
// encode (16-bit PCM, one or two channels, one of nine sample rates), and
// where its sample data starts.
//
// The header is read at the fixed offsets of the canonical 44-byte layout and
// the sample data is found by a byte search in the first 100 bytes; the RIFF
// chunk list is never walked and the data chunk's size is never used.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file.h"

namespace vek::engine {

// CheckWavHeader's statuses. Every non-zero status ends a job with the same
// result; the values only tell the reasons apart inside the engine.
enum WavStatus : int32_t {
  kWavAccepted = 0,
  kWavOpenFailed = 1,
  kWavNotRiffWave = 2,
  kWavNotPcm = 3,
  kWavNot16Bit = 7,
  kWavBadChannels = 8,
  kWavBadSampleRate = 19,
};

// The nine sample rates a job accepts; no other rate, however close.
bool isAcceptedSampleRate(uint32_t hertz);

// Checks the header of the WAV file at a Windows path (ANSI). Returns
// kWavAccepted or the first failing check's status. `channels` and
// `sampleRate` are written once their checks are reached; use them only after
// kWavAccepted. The file is opened and closed here.
int32_t CheckWavHeader(std::string_view inputPath, int32_t& channels, int32_t& sampleRate);

// Leaves the read position of an open file at the first sample byte: 8 bytes
// past the first "data" within the first 100 bytes, else offset 60 (also for
// a file shorter than 100 bytes, possibly beyond its end). Cannot fail.
void SeekSampleData(platform::File& file);

}  // namespace vek::engine
