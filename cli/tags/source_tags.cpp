// See source_tags.h.
#include "cli/tags/source_tags.h"

#include <cctype>

namespace vek::cli {

namespace {

std::optional<std::string> text(SNDFILE* source, int which) {
  const char* value = sf_get_string(source, which);
  if (!value) return std::nullopt;
  std::string s = value;
  // Only trailing blanks are cut, leading ones stay. Text of nothing but blanks counts as unset,
  // so it cannot stand in for a missing tag.
  std::size_t end = s.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return std::nullopt;
  s.erase(end + 1);
  return s;
}

// "2004-05-17" becomes "2004"; "May 2004" and texts under four characters come back unchanged.
std::optional<std::string> year(std::optional<std::string> date) {
  if (!date || date->size() < 4) return date;
  for (int i = 0; i < 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>((*date)[i]))) return date;
  }
  return date->substr(0, 4);
}

}  // namespace

TagEdits readSourceTags(SNDFILE* source) {
  TagEdits tags;
  tags.title = text(source, SF_STR_TITLE);
  tags.artist = text(source, SF_STR_ARTIST);
  tags.album = text(source, SF_STR_ALBUM);
  tags.year = year(text(source, SF_STR_DATE));
  tags.comment = text(source, SF_STR_COMMENT);
  tags.track = text(source, SF_STR_TRACKNUMBER);
  tags.genre = text(source, SF_STR_GENRE);
  return tags;
}

TagEdits withSourceTags(const TagEdits& given, const TagEdits& source) {
  TagEdits merged = given;
  // Pointers to members let one loop treat the seven fields that readSourceTags fills. The test is
  // whether the field is set, so an empty text from the command line still wins over the source's.
  for (auto field : {&TagEdits::title, &TagEdits::artist, &TagEdits::album, &TagEdits::year, &TagEdits::comment,
                     &TagEdits::track, &TagEdits::genre}) {
    if (!(merged.*field)) merged.*field = source.*field;
  }
  return merged;
}

}  // namespace vek::cli
