// Mapping of MP3Encode's text settings to the engine's numbers.
#include "control/encode_settings.h"

#include <array>

#include <vek/VekEncode.h>

namespace vek::control {
namespace {

// Each word's number is its place in the list.
constexpr std::array<const char*, 4> kStereoModes{kStereoModeStereo, kStereoModeJoint, kStereoModeDual,
                                                  kStereoModeMono};
constexpr std::array<const char*, 3> kQualities{kQualityNormal, kQualityLow, kQualityHigh};

template <std::size_t N>
std::optional<int32_t> placeOf(const std::array<const char*, N>& words, const std::string& word) {
  for (std::size_t i = 0; i < N; ++i) {
    if (word == words[i]) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

int32_t stereoModeNumber(const std::string& stereoMode) { return placeOf(kStereoModes, stereoMode).value_or(0); }

int32_t qualityNumber(const std::string& quality) { return placeOf(kQualities, quality).value_or(0); }

}  // namespace vek::control

namespace vek {

bool isStereoModeWord(const std::string& word) { return control::placeOf(control::kStereoModes, word).has_value(); }

bool isQualityWord(const std::string& word) { return control::placeOf(control::kQualities, word).has_value(); }

}  // namespace vek
