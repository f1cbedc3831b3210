// Whether the engine takes a WAV file as it is, judged by the one WAV
// definition the engine reads with (wav/wav_format.h): the format chunk and
// the data chunk found by the RIFF chunk walk wherever they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wav/wav_format.h"

namespace vek::cli {

using wav::isAcceptedRate;
using wav::kAcceptedRates;

// The accepted rate a source at `rate` is resampled to: the highest accepted
// rate at or below it, or the lowest accepted rate for a source below all of
// them.
uint32_t acceptedRateFor(uint32_t rate);

// True when the file at `path` can go to the engine untouched: its header
// passes, and the chunk walk finds its format chunk and its data chunk, so
// the engine reads exactly the samples; a data chunk whose size is 0 is
// converted (libsndfile reads none of its samples).
bool engineTakesAsIs(const std::string& path);

// True when the file at `path` can be read and its header passes the
// engine's checks.
bool engineHeaderPasses(const std::string& path);

// Why the engine refuses the file at `path`, in the order the engine checks:
// the header field at fault, its value and what the engine wants; nullopt
// when the header passes or the file cannot be read.
std::optional<std::string> explainEngineRefusal(const std::string& path);

}  // namespace vek::cli
