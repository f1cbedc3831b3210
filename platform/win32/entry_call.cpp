// The bridge's call of interface1 goes through CallWindowProcA, as a window
// procedure is called: command as the window, then three words.
#include "platform/entry_call.h"

#include <windows.h>

namespace vek::platform {

int32_t callEntry(void* entry, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  const auto procedure = reinterpret_cast<WNDPROC>(entry);
  return static_cast<int32_t>(::CallWindowProcA(procedure, reinterpret_cast<HWND>(const_cast<char*>(command)),
                                                static_cast<UINT>(arg1), static_cast<WPARAM>(arg2),
                                                static_cast<LPARAM>(arg3)));
}

}  // namespace vek::platform
