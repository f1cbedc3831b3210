/*
 * Wraps the standard thread calls, turning a refused start, thrown as std::system_error, into
 * nullopt.
 */
#include "platform/thread.h"

#include <chrono>
#include <system_error>

namespace vek::platform {

std::optional<std::thread> CreateThread(std::function<void()> fn) {
  try {
    // The caller must join or detach it before it is destroyed.
    return std::thread(std::move(fn));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace vek::platform
