// The tag fields vek was asked to write (by `tag set`, or with an encode), and
// the checks both share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

// The fields `tag set` was given; an unset field keeps its current value, an
// empty one is cleared. (Also the tags `encode` and `batch` write.)
struct TagEdits {
  std::optional<std::string> track, title, artist, album, year, genre, comment;
  std::optional<std::string> encodedBy, url, copyright, originalArtist, composer;  // ID3v2 only
  bool empty() const;
  bool hasV2OnlyField() const;
};

// What is wrong with tag fields bound for the kinds given (v1, v2): an
// ID3v2-only field for ID3v1 alone, a track or genre number ID3v1 cannot
// hold; nullopt when nothing is. `tag set` and the tags of an encode share it.
std::optional<std::string> checkTagEdits(const TagEdits& edits, bool v1, bool v2);

// The ID3v1 track number in a --track value: a whole number 0 to 255,
// optionally followed by "/total" ("3/12" gives 3); the empty text gives 0
// (no track). nullopt when the text is not of that form.
std::optional<int32_t> parseV1Track(const std::string& text);

}  // namespace vek::cli
