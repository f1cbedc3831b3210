// The engine library's entry point and how a host calls it. On Windows
// interface1 has the window-procedure shape, LRESULT CALLBACK (HWND, UINT,
// WPARAM, LPARAM): stdcall, four 32-bit words, and a host calls it through
// CallWindowProcA. Elsewhere it is a plain C function, called directly.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VEK_ENTRY_CALL __stdcall
#else
#define VEK_ENTRY_CALL
#endif

namespace vek::platform {

using EntryFunction = int32_t(VEK_ENTRY_CALL*)(const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3);

// Calls an entry point of that shape with one word per argument.
int32_t callEntry(void* entry, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3);

}  // namespace vek::platform
