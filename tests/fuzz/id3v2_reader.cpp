// Fuzz target: the ID3v2 reader over a whole file's bytes. Every text it
// finds comes from the tag's own bytes: in the UTF-8 page a byte becomes at
// most three (an ISO-8859-1 byte two, a byte of broken UTF-8 the three of
// U+FFFD, a UTF-16 unit at most three), so a text is shorter than three
// times the input.
#include <cstdint>
#include <cstdlib>

#include "engine/tags/id3v2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::tags::Id3v2Texts texts;
  if (vek::tags::parseId3v2({data, size}, size, texts) != vek::tags::kV2Read) return 0;
  for (const auto& text : texts) {
    if (text && text->size() >= 3 * size) std::abort();
  }
  return 0;
}
