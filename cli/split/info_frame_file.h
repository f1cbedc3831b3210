// The "Info" frame vek puts in front of a constant bit rate MP3 file after
// its encode, so that decoders that read it play exactly the input's
// samples (gapless: they drop the encoder's delay in front and its padding
// at the end) and know the length and seek points without a scan.
//
// libmp3lame writes such a frame itself only for VBR (the job asks it for
// none at a constant rate). vek adds it to every constant bit rate output of
// `vek encode` and `vek batch`, split or not; `--no-info-frame` leaves the
// file as the control wrote it. A cancelled encode gets none: how many
// input samples it took is not known.
#pragma once

#include <cstdint>
#include <string>

#include "cli/core/encode_settings.h"
#include "cli/core/job_outcome.h"

namespace vek::cli {

// Puts the frame in front of the MP3 file at `path` that libmp3lame made
// from `inputSamples` sample frames at `inputRate` Hz. A file that already
// starts with an info frame, or is not a plain stream of frames, is left as
// it is. Returns the empty text, or what went wrong writing.
std::string addInfoFrame(const std::string& path, uint64_t inputSamples, uint32_t inputRate);

// The step after an encode of `inputPosix` into `outputPosix` has ended
// with `outcome`: for a constant bit rate encode that succeeded, the Info
// frame, unless the settings leave it out. Gives the outcome to report: the
// encode's own, or the control's 107 when the frame could not be written.
JobOutcome finishEncodedFile(const std::string& inputPosix, const std::string& outputPosix,
                             const EncodeSettings& settings, const JobOutcome& outcome);

}  // namespace vek::cli
