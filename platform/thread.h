// Threads and sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace vek::platform {

// Starts fn on a new thread; nullopt when the system refuses a thread.
std::optional<std::thread> CreateThread(std::function<void()> fn);

void Sleep(uint32_t milliseconds);

// On this thread, a write past the process's file-size limit fails with
// EFBIG instead of raising SIGXFSZ, whose default ends the whole process; the
// signal stays pending on the thread and goes with it. Windows has no such
// signal: there this does nothing.
void blockFileSizeSignal();

}  // namespace vek::platform
