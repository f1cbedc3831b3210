// The encode job: binds the encoder library, checks the input, prepares the
// output, configures a stream from the settings and streams the samples
// through the encoder chunk by chunk, honouring pause and cancel between
// chunks.
#pragma once

#include <cstdint>

#include <contract/deployment_names.h>

#include "encoder/encoder_api.h"
#include "engine/engine.h"

namespace vek::engine {

// The encoder library's place: GetTempPathA() + kDeployFolderName + kEncoderFileName.
using contract::kDeployFolderName;
using contract::kEncoderFileName;

// The MPEG-1 Layer III bit rates, kbit/s.
bool isAcceptedBitrate(int32_t kbps);

// 0 when the binding is complete (now or before), non-zero otherwise. Nothing
// is loaded from a deployment folder that is not private (owned by this user,
// writable by no one else). A library lacking one of the six entry points is
// released again, and the next job tries anew.
int32_t BindEncoder(EncoderBinding& binding);

// Fills the stream configuration record from the settings and the WAV file's
// channel count and sample rate: 0, or the result code of the first setting
// out of range (stereo mode 120, bit rate 108, quality 109; VBR quality
// outside 0-9 and libmp3lame quality outside -1-9 109, an average bit rate
// outside 8-320 but 0 108, an output rate that is neither 0 nor an MPEG
// rate 105). The job calls it
// before it creates the output file, so a refused setting leaves an existing
// output as it was and creates none. A stereo mode
// setting of 3 is rewritten as 4 in the settings themselves.
int32_t fillStreamConfig(Settings& settings, int32_t channels, int32_t sampleRate, encoder::BeConfig& config);

// The progress percentage after `consumed` sample bytes of a file of
// `inputSize` bytes (header included); 0 while either is 0, never above 99.
int32_t progressPercent(int64_t inputSize, int64_t consumed);

// The worker's routine: runs one job of `engine` and stores its result code
// into the job state as its very last action, after the files are closed and
// the encoder stream is released.
//
// Beyond the job's own checks: an input path too long for its buffer ends the
// job with 103, an output path of kMaxOutputPath characters or more with 111;
// a failed allocation, a read error of the input, or an encoder reporting more
// bytes than its buffer holds ends it with 106; a failed close of the output
// file or a failed info frame update of a finished VBR file ends it with 107.
// Input size and bytes consumed are 64-bit.
void EncodeJob(Engine& engine);

}  // namespace vek::engine
