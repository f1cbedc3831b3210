// Fuzz target: the ID3v1 trailer reader over a whole file's bytes. A trailer
// read and written again must read back as the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/tags/id3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vek::tags;
  Id3v1Store store{};
  if (decodeFileTail({data, size}, store) != kV1Ok) return 0;
  const auto trailer = encodeTrailer(store);
  Id3v1Store again{};
  if (!decodeTrailer(trailer, again) || std::memcmp(&store, &again, sizeof store) != 0) std::abort();
  return 0;
}
