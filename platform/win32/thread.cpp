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
// (FreeLibraryAndExitThread), so the module is never unmapped under it.
// Before that the thread reports its function finished, and join() waits
// for that report only: the thread's own end takes the loader's lock, which
// a join inside the module's unload already holds. FreeLibraryAndExitThread
// does not return: the callable and the report are destroyed first, only
// std::thread's small record of it is left behind.
std::optional<Thread> CreateThread(std::function<void()> fn) {
  HMODULE module = referenceThisModule();
  std::promise<void> finished;
  std::future<void> report = finished.get_future();
  try {
    std::thread thread([fn = std::move(fn), finished = std::move(finished), module]() mutable {
      fn();
      fn = nullptr;
      {
        std::promise<void> done = std::move(finished);
        done.set_value();
      }
      if (module != nullptr) ::FreeLibraryAndExitThread(module, 0);
    });
    return Thread(std::move(thread), std::move(report));
  } catch (const std::system_error&) {
    if (module != nullptr) ::FreeLibrary(module);
    return std::nullopt;
  }
}

void Thread::join() {
  finished_.wait();
  thread_.detach();
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

// Windows has no file-size signal: a write past a quota fails by itself.
void blockFileSizeSignal() {}

}  // namespace vek::platform
