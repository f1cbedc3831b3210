// The numbers that MP3Encode sends for its text settings.
#pragma once

#include <cstdint>
#include <string>

namespace vek::control {

// "stereo" 0, "joint" 1, "dual" 2, "mono" 3; anything else, other letter case
// included, 0. Exact, case-sensitive comparison over the whole text.
int32_t stereoModeNumber(const std::string& stereoMode);

// "normal" 0, "low" 1, "high" 2; anything else 0.
int32_t qualityNumber(const std::string& quality);

}  // namespace vek::control
