// The result codes of an encode job, as the job state holds them once a job
// has ended, and the job state of a running job. The messages that go with
// them are the control's.
#pragma once

#include <cstdint>

namespace vek::engine {

inline constexpr int32_t kResultOk = 0;                   // the MP3 file was written completely
inline constexpr int32_t kResultEncoderUnavailable = 101;  // encoder library missing or incomplete
inline constexpr int32_t kResultInvalidWav = 102;          // the input fails the WAV header check
inline constexpr int32_t kResultInputOpenFailed = 103;     // the input cannot be opened
inline constexpr int32_t kResultOutputCreateFailed = 104;  // the output file cannot be created
inline constexpr int32_t kResultStreamRefused = 105;       // the encoder refuses the configuration
inline constexpr int32_t kResultEncoderFailed = 106;       // encoding, flushing or reading failed
inline constexpr int32_t kResultOutputWriteFailed = 107;   // fewer bytes written than produced
inline constexpr int32_t kResultInvalidBitrate = 108;      // not an accepted bit rate
inline constexpr int32_t kResultInvalidQuality = 109;      // quality outside 0 to 2
inline constexpr int32_t kResultOutputNameMissing = 110;   // no file name after the last backslash
inline constexpr int32_t kResultOutputFolderFailed = 111;  // the output folder cannot be prepared
inline constexpr int32_t kResultUserAbort = 112;           // the job was cancelled
inline constexpr int32_t kResultInvalidStereoMode = 120;   // stereo mode outside 0 to 4

// Not a result: the job state while a job runs.
inline constexpr int32_t kJobRunning = 1000;

}  // namespace vek::engine
