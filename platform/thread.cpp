/*
 * Runs threads on std::thread and turns a refused start into nullopt, so callers check a result
 * instead of catching std::system_error.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <system_error>

namespace vek::platform {

std::optional<Thread> CreateThread(std::function<void()> fn) {
  try {
    return Thread(std::thread(std::move(fn)), std::future<void>());
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void Thread::join() { thread_.join(); }

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void blockFileSizeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  // The mask belongs to the calling thread; threads it starts afterwards inherit it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace vek::platform
