// Fuzz target: the ID3v1 trailer reader, readId3v1 as the "getid3v1"
// command runs it, on a file holding the input's bytes (in a private
// temporary folder, made once and removed at exit). A trailer read and
// written again must read back as the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/tags/id3v1.h"
#include "tests/fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vek::tags;
  static const vek::fuzz::ScratchFile scratch("vek-fuzz-id3v1", "input.mp3");
  scratch.hold(data, size);
  Id3v1Store store{};
  if (readId3v1(scratch.windows, store) != kV1Ok) return 0;
  const auto trailer = encodeTrailer(store);
  Id3v1Store again{};
  if (!decodeTrailer(trailer, again) || std::memcmp(&store, &again, sizeof store) != 0) std::abort();
  return 0;
}
