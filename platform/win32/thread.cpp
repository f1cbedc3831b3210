// Threads on the -posix mingw runtime, whose std::thread is a Win32 thread.
#include "platform/thread.h"

#include <windows.h>

#include <system_error>

namespace vek::platform {
namespace {

// The module this code is linked into (the engine DLL), with a reference of
// its own taken; nullptr when the loader gives none.
HMODULE referenceThisModule() {
  HMODULE module = nullptr;
  static const char anchor = 0;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &anchor, &module)) return nullptr;
  return module;
}

}  // namespace

// The thread holds a reference to the module whose code it runs. A
// FreeLibrary of that module while the thread runs then only drops the
// caller's reference, and the thread lets the module go as it ends
// (FreeLibraryAndExitThread), so the module is never unmapped under it. The
// module's unload, which joins its worker, never waits inside the loader
// for a thread that needs the loader to end (a deadlock on Windows).
// FreeLibraryAndExitThread does not return: the thread's callable is
// destroyed first, only std::thread's small record of it is left behind.
std::optional<std::thread> CreateThread(std::function<void()> fn) {
  HMODULE module = referenceThisModule();
  try {
    return std::thread([fn = std::move(fn), module]() mutable {
      fn();
      fn = nullptr;
      if (module != nullptr) ::FreeLibraryAndExitThread(module, 0);
    });
  } catch (const std::system_error&) {
    if (module != nullptr) ::FreeLibrary(module);
    return std::nullopt;
  }
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

// Windows has no file-size signal: a write past a quota fails by itself.
void blockFileSizeSignal() {}

}  // namespace vek::platform
