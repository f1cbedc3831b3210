// The tag fields vek was asked to write, and their checks.
#include "cli/core/tag_edits.h"

#include <vek/id3_genres.h>

#include <charconv>

namespace vek::cli {

// Decides whether requested tag fields can be stored in the tag kinds chosen, before anything is
// written. checkTagEdits returns the first problem as a message, relying on hasV2OnlyField and
// parseV1Track. Unset fields and empty text differ throughout: empty text counts as an edit and
// passes the checks.
bool TagEdits::empty() const {
  return !track && !title && !artist && !album && !year && !genre && !comment && !hasV2OnlyField();
}

bool TagEdits::hasV2OnlyField() const { return encodedBy || url || copyright || originalArtist || composer; }

std::optional<int32_t> parseV1Track(const std::string& text) {
  if (text.empty()) return 0;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [next, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || next == text.data()) return std::nullopt;
  if (next != end) {
    // "N/total": the total must be a number too.
    if (*next != '/' || next + 1 == end) return std::nullopt;
    // The total is parsed only to prove it is a number and is then dropped, so "3/999" still gives
    // 3.
    int32_t total = 0;
    auto [after, ec2] = std::from_chars(next + 1, end, total);
    if (ec2 != std::errc() || after != end) return std::nullopt;
  }
  // from_chars accepts a minus sign, so "-1" gets this far and is refused here.
  if (value < 0 || value > 255) return std::nullopt;
  return value;
}

std::optional<std::string> checkTagEdits(const TagEdits& edits, bool v1, bool v2) {
  if (!v2 && edits.hasV2OnlyField()) {
    return "--composer, --original-artist, --copyright, --url and --encoded-by exist only in "
           "ID3v2 tags: drop --v1, or add --v2";
  }
  if (v1 && edits.track && !parseV1Track(*edits.track)) {
    return "--track '" + *edits.track +
           "': an ID3v1 track is a number from 0 to 255 (\"3\" or \"3/12\"); give --v2 to "
           "write other text to the ID3v2 tag only";
  }
  if (v1 && edits.genre && !edits.genre->empty()) {
    const std::string& g = *edits.genre;
    // Only all-digit text is range-checked; a genre name passes here, and EncodeTagWriter::check
    // looks it up.
    if (g.find_first_not_of("0123456789") == std::string::npos) {
      int value = 0;
      auto [p, ec] = std::from_chars(g.data(), g.data() + g.size(), value);
      // On overflow from_chars leaves value at 0, so ec must be tested too.
      if (ec != std::errc() || value > kNoGenre) {
        return "--genre " + g + ": ID3v1 genre numbers go from 0 to " + std::to_string(kNoGenre) +
               " (vek genres lists them)";
      }
    }
  }
  return std::nullopt;
}

}  // namespace vek::cli
