// The options `vek encode` and `vek batch` have beyond the encode settings:
// the tag fields of `tag set` with --v1/--v2, written after a successful
// encode; --tags-from-input (on by default) to carry the source's own tags
// over; --json for one result line per finished file. And the default
// OUTPUT of `vek encode`.
#pragma once

#include <optional>
#include <string>

#include "cli/app/command_line.h"

namespace CLI {
class App;
}

namespace vek::cli {

// How inputs that the engine does not take as they are are converted, for
// the help of `encode` and `batch`.
inline constexpr const char* kInputConversionText =
    "Inputs: any file libsndfile reads (WAV of any sample format, W64, RF64, AIFF, AIFC, FLAC, "
    "Ogg Vorbis, Opus, ...). A 16-bit PCM WAV that the encoder takes as it is goes straight "
    "to it; anything else is first converted to one in a private temporary file: wider "
    "integers and floats to 16 bits with TPDF dither; a rate other than 8000, 11025, 12000, "
    "16000, 22050, 24000, 32000, 44100 or 48000 Hz resampled (libsoxr, very high quality) to "
    "the nearest of them at or below it; more than two channels mixed to stereo with the "
    "ITU-R BS.775 coefficients (left = L + 0.707 C + 0.707 Ls, right = R + 0.707 C + 0.707 Rs, "
    "LFE left out), scaled so that the mix cannot clip.";

void addEncodeExtras(CLI::App& cmd, EncodeExtras& extras);

// Why the options cannot go together, or nullopt: an ID3v2-only field with
// --v1 alone, an ID3v1 track or genre number out of range.
std::optional<std::string> checkEncodeExtras(const EncodeExtras& extras);

// `input` with its extension replaced by ".mp3" ("-" stays "-": standard
// input goes to standard output).
std::string defaultOutput(const std::string& input);

}  // namespace vek::cli
