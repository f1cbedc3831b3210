// A library with one global, to show that two copies loaded under two names
// keep separate state.
#include <cstdint>

namespace {
int32_t counter = 0;
}

extern "C" int32_t bumpCounter() { return ++counter; }
