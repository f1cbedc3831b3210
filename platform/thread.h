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

}  // namespace vek::platform
