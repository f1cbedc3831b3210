// A loadable library that lacks interface1: it exports another entry point.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t interface2(const char*, intptr_t, intptr_t, intptr_t) {
  return 0;
}
