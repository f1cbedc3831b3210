// The ID3v1 genre table: 149 names numbered 0 to 148, where the number of an
// entry is the genre byte of the ID3v1 trailer. Entry 148 is a single blank and
// stands for "no genre".
#pragma once

#include <array>
#include <cstdint>

namespace vek::tags {

inline constexpr int32_t kGenreCount = 149;
inline constexpr int32_t kNoGenre = 148;

extern const std::array<const char*, kGenreCount> kGenreNames;

}  // namespace vek::tags
