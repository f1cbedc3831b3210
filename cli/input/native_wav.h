// Whether the engine takes a WAV file as it is, judged the way the engine
// judges it: the RIFF header read at fixed offsets from the first 136 bytes,
// the sample data found by the first "data" in the first 100 bytes and read
// to the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vek::cli {

// The sample rates the engine accepts, lowest first.
inline constexpr uint32_t kAcceptedRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

bool isAcceptedRate(uint32_t rate);

// The accepted rate a source at `rate` is resampled to: the highest accepted
// rate at or below it, or the lowest accepted rate for a source below all of
// them.
uint32_t acceptedRateFor(uint32_t rate);

// Why the engine refuses a file that begins with `head` (its first bytes, up
// to 136), in the order the engine checks: the header field at fault, its
// value and what the engine wants; nullopt when the header passes.
std::optional<std::string> engineHeaderRefusal(std::span<const uint8_t> head);

// True when the file at `path` can go to the engine untouched: its header
// passes, and the engine's search finds the real data chunk, whose samples
// run to the end of the file. (Anything else, such as a LIST chunk before or
// after the samples, would have the engine encode header bytes as sound.)
bool engineTakesAsIs(const std::string& path);

// True when the file at `path` can be read and its header passes the
// engine's fixed-offset checks (the engine then walks its chunks itself).
bool engineHeaderPasses(const std::string& path);

// engineHeaderRefusal for the file at `path`; nullopt also when it cannot be
// read.
std::optional<std::string> explainEngineRefusal(const std::string& path);

}  // namespace vek::cli
