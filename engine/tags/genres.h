// The ID3v1 genre table: 149 names numbered 0 to 148, where the number of an
// entry is the genre byte of the ID3v1 trailer. Entry 148 is a single blank and
// stands for "no genre".
#pragma once

#include <array>
#include <cstdint>

#include <vek/id3_genres.h>

namespace vek::tags {

using vek::kGenreCount;
using vek::kNoGenre;

extern const std::array<const char*, kGenreCount> kGenreNames;

}  // namespace vek::tags
