// The tag fields as vek handles them: the ID3v1 genre list, the merge of
// `tag set`, the JSON of `tag show --json`, the human listing, and the
// messages for the tag methods' result codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vek/VekEncode.h>
#include <nlohmann/json.hpp>

#include "cli/core/tag_edits.h"

namespace vek::cli {

// The tag fields are the control's own field sets (vek::Id3v1Fields,
// vek::Id3v2Fields; a file without an ID3v1 tag reads as its defaults), and
// the genre that stands for none is vek::kNoGenre.

// The ID3v1 genre names by number, as the control's ID3v1GenreList events
// deliver them.
class GenreTable {
 public:
  explicit GenreTable(std::vector<std::string> names) : names_(std::move(names)) {}

  // The number of a genre given by number ("17") or by name, compared
  // without regard to letter case ("rock"); the empty text is no genre.
  // nullopt for anything else.
  std::optional<int32_t> find(const std::string& nameOrNumber) const;
  // The name of a number; the empty text outside the table.
  std::string name(int32_t number) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// The fields after `tag set`: the current ones, with every given field
// replaced. `genre` is the edit's genre already resolved to its number.
Id3v1Fields mergeV1(const Id3v1Fields& current, const TagEdits& edits, std::optional<int32_t> genre);
Id3v2Fields mergeV2(const Id3v2Fields& current, const TagEdits& edits);

// Warnings for ID3v1 fields longer than the tag holds (title, artist and
// album 30 characters, year 4, comment 30, or 28 with a track number).
std::vector<std::string> v1Truncations(const Id3v1Fields& fields);

// Tag text and the ANSI code page (see README, "Text").
//
// Under a single-byte code page: the usage error for the first text given to
// `tag set` that holds a character the page lacks (or a byte that is not
// UTF-8), naming the option and the character; nullopt when all fit. Under
// UTF-8 always nullopt.
std::optional<std::string> unexpressibleEdit(const TagEdits& edits);

// Under UTF-8: a warning for each ID3v1 field whose kept characters include
// one that ISO-8859-1 lacks, which the tag holds as '?'. Under a single-byte
// page the trailer holds the page's own bytes: no warnings.
std::vector<std::string> v1Substitutions(const Id3v1Fields& fields);

// Under a single-byte page: a warning for each ID3v2 field that `tag set`
// was not asked to change and whose text (`whole`, as read under UTF-8)
// holds a character the page lacks, so that rewriting the tag changes it.
// Under UTF-8 no field changes unasked: no warnings.
std::vector<std::string> v2Losses(const Id3v2Fields& whole, const TagEdits& edits);

// `tag show --json`: {"id3v1": null | {...}, "id3v2": null | {...}}, keys in
// the documented order, values as strings except the ID3v1 Track and Genre.
nlohmann::ordered_json tagsToJson(const std::optional<Id3v1Fields>& v1, const std::optional<Id3v2Fields>& v2,
                                  const GenreTable& genres);

// `tag show`: each tag with the fields that hold text (blank padding is not
// text; an ID3v1 track of 0 and the no-genre entry are left out). With
// `v2Unreadable` the ID3v2 tag is listed as one that cannot be read.
std::string tagsToText(const std::optional<Id3v1Fields>& v1, const std::optional<Id3v2Fields>& v2,
                       const GenreTable& genres, bool v2Unreadable = false);

// What a tag method's result means, for `error N: message`. The codes
// (vek/result_codes.h) mean different things per method.
enum class TagMethod { ReadV1, WriteV1, RemoveV1, ReadV2, WriteV2, RemoveV2 };
std::string tagResultMessage(TagMethod method, int32_t code, const std::string& file);

// Results that mean "this file has no such tag" rather than a failure:
// reading ID3v1, kV1NoTag and kV1TooShort; reading ID3v2, kV2NoTag; removing
// ID3v1, kV1TooShort (there is none to remove; without a trailer the removal
// succeeds itself).
bool isNoTag(TagMethod method, int32_t code);

}  // namespace vek::cli
