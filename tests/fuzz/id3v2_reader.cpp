// Fuzz target: the ID3v2 reader over a whole file's bytes. Every text it
// finds must be shorter than the tag it came from.
#include <cstdint>
#include <cstdlib>

#include "engine/tags/id3v2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::tags::Id3v2Texts texts;
  if (vek::tags::parseId3v2({data, size}, size, texts) != vek::tags::kV2Read) return 0;
  for (const auto& text : texts) {
    if (text && text->size() >= size) std::abort();
  }
  return 0;
}
