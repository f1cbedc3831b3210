// The calling convention of the engine library's entry point. On Windows
// interface1 has the window-procedure shape, LRESULT CALLBACK (HWND, UINT,
// WPARAM, LPARAM): stdcall, four 32-bit words, so a host can call it through
// CallWindowProcA. Elsewhere it is a plain C function.
#pragma once

#if defined(_WIN32)
#define VEK_ENTRY_CALL __stdcall
#else
#define VEK_ENTRY_CALL
#endif
