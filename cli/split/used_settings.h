// What libmp3lame really made of the settings, read back from the MP3's
// first frame once the encode is done: it may lower the bit rate (320 kbit/s
// at 22.05 kHz is 160) or pick a sample rate of its own (VBR quality 9 at
// 44.1 kHz gives 22.05 kHz). vek says so in one line, as lame prints its
// "Encoding as ...".
#pragma once

#include <optional>
#include <string>

#include "cli/core/encode_settings.h"

namespace vek::cli {

// The line (ending in a newline) when the MP3 at `mp3Posix`, encoded from
// the WAV at `inputPosix`, has a sample rate or a constant bit rate other
// than was asked; nullopt when it has what was asked or cannot be read.
std::optional<std::string> changedSettingsLine(const std::string& inputPosix, const std::string& mp3Posix,
                                               const EncodeSettings& settings);

}  // namespace vek::cli
