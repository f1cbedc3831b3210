// Mapping of MP3Encode's text settings to the engine's numbers.
#include "control/encode_settings.h"

namespace vek::control {

int32_t stereoModeNumber(const std::string& stereoMode) {
  if (stereoMode == "stereo") return 0;
  if (stereoMode == "joint") return 1;
  if (stereoMode == "dual") return 2;
  if (stereoMode == "mono") return 3;
  return 0;
}

int32_t qualityNumber(const std::string& quality) {
  if (quality == "normal") return 0;
  if (quality == "low") return 1;
  if (quality == "high") return 2;
  return 0;
}

}  // namespace vek::control
