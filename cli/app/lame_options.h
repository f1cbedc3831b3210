// lame's own spellings of the encode settings, for `vek encode` and
// `vek batch`: -V, --preset, --abr, -h and --resample mapped onto the
// engine's settings, and lame's options that vek cannot honour refused with
// a line saying what to write instead, so that a lame command line either
// does what lame does or fails.
#pragma once

#include <optional>
#include <string>

#include "cli/core/encode_settings.h"

namespace CLI {
class App;
}

namespace vek::cli {

struct LameOptionValues {
  std::optional<int32_t> vbrQuality;  // -V
  std::string preset;                 // --preset
  std::optional<int32_t> abr;         // --abr
  bool high = false;                  // -h
  std::optional<double> resample;     // --resample, kHz
};

void addLameOptions(CLI::App& cmd, LameOptionValues& values);

// Writes the options into `settings`, or says why they cannot go together.
// `bitrateGiven`: -b was on the line; without it VBR and ABR start at
// 32 kbit/s, as lame's do.
std::optional<std::string> applyLameOptions(const LameOptionValues& values, bool bitrateGiven,
                                            EncodeSettings& settings);

}  // namespace vek::cli
