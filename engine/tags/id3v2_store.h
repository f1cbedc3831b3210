// `Id3v2Store`: the module-wide twelve ID3v2 fields, each a size and a text in
// a buffer of the counted allocator. Filled by "getid3v2" or by the set
// commands, emptied by "v2cleanup".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/tags/id3v2_fields.h"

namespace vek::tags {

struct Id3v2Entry {
  int32_t size = 0;      // set by "getid3v2" only
  char* text = nullptr;  // zero-terminated, from countedAlloc, or none
};

struct Id3v2Store {
  std::array<Id3v2Entry, kFieldCount> entries{};

  Id3v2Entry& operator[](Field f) { return entries[static_cast<std::size_t>(f)]; }
  const Id3v2Entry& operator[](Field f) const { return entries[static_cast<std::size_t>(f)]; }
};

Id3v2Store& id3v2Store();

// The entry's text, "" when it has none.
std::string_view textOf(const Id3v2Entry& entry);

// Makes `text` the entry's text: a buffer of its length plus 100 bytes from
// the counted allocator, holding the whole text and its terminator. An
// earlier text of the entry is given back first, so a repeated set does not
// lose a buffer. The size is not changed. False when memory runs out (the
// entry is then left without text).
bool storeText(Id3v2Entry& entry, std::string_view text);

// Gives every entry's text back and sets every size to 0: the store is as it
// was when the library was loaded.
void releaseStore(Id3v2Store& store);

}  // namespace vek::tags
