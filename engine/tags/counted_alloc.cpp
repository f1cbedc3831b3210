// The counted allocation pair of the tag module (see counted_alloc.h).
#include "engine/tags/counted_alloc.h"

#include <cstdlib>

namespace vek::tags {
namespace {

// One count per loaded engine library: the tag commands run on one caller's
// thread at a time, so a plain integer suffices.
int32_t gNalloc = 0;

}  // namespace

char* countedAlloc(std::size_t size) {
  auto* buffer = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (buffer != nullptr) ++gNalloc;
  return buffer;
}

void countedFree(char* buffer) {
  if (buffer == nullptr) return;
  std::free(buffer);
  --gNalloc;
}

int32_t nalloc() { return gNalloc; }

}  // namespace vek::tags
