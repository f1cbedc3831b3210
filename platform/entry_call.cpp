#include "platform/entry_call.h"

namespace vek::platform {

int32_t callEntry(void* entry, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  return reinterpret_cast<EntryFunction>(entry)(command, arg1, arg2, arg3);
}

}  // namespace vek::platform
