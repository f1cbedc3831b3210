// Threads on the -posix mingw runtime, whose std::thread is a Win32 thread.
#include "platform/thread.h"

#include <windows.h>

#include <system_error>

namespace vek::platform {

std::optional<std::thread> CreateThread(std::function<void()> fn) {
  try {
    return std::thread(std::move(fn));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

// Windows has no file-size signal: a write past a quota fails by itself.
void blockFileSizeSignal() {}

}  // namespace vek::platform
