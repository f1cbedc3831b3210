// `vek tag show`: both tags of a file, read through the control, as a listing
// or as JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/tags/tag_fields.h"

namespace vek::cli {

// What a tag read method gave: its result and, for 0, the fields.
template <typename Fields>
struct TagRead {
  int32_t code = 0;
  Fields fields;
};

// Where `tag show` takes what it prints: the control's two read methods and
// its genre list.
struct TagSource {
  std::function<TagRead<Id3v1Fields>()> readV1;
  std::function<TagRead<Id3v2Fields>()> readV2;
  std::function<GenreTable()> genres;
};

// What a command prints and how it exits.
struct CommandOutput {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Reads both tags of `file` (the user's path, for messages) and prints them.
// The genre list (149 engine calls) is fetched only for an ID3v1 tag, the one
// place that names a genre by number. When the ID3v1 read fails nothing is
// printed. When only the ID3v2 read fails (a damaged header), the ID3v1 tag
// is printed all the same, the ID3v2 tag as "cannot be read" (null in JSON),
// and the command fails with the error on stderr: the exit status says
// whether a null is "no tag" or "could not be read".
// With `named`, as one of several files: the JSON object on one line, with
// the file's name first, and the text under a header with the name.
CommandOutput showTags(const TagSource& source, const std::string& file, bool json, bool named = false);

}  // namespace vek::cli
