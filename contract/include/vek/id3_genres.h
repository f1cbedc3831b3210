// The ID3v1 genre numbers: the genre list has 149 entries, 0 to 148, and the
// last one (its name is one blank) stands for no genre.
#pragma once

#include <cstdint>

namespace vek {

inline constexpr int32_t kGenreCount = 149;
inline constexpr int32_t kNoGenre = 148;

}  // namespace vek
