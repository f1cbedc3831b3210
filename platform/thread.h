// Threads and sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace vek::platform {

// A thread started by CreateThread. join() returns once the thread's
// function has returned. On Windows the thread itself ends a moment later,
// letting go of the module that holds its code (see win32/thread.cpp), and
// join() never waits for that end: a join called by a module's unload, under
// the loader's lock, would otherwise wait for a thread that needs the same
// lock to end.
class Thread {
 public:
  Thread() = default;
  Thread(std::thread thread, std::future<void> finished) : thread_(std::move(thread)), finished_(std::move(finished)) {}

  bool joinable() const { return thread_.joinable(); }
  bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
  void join();
  void detach() { thread_.detach(); }

 private:
  std::thread thread_;
  std::future<void> finished_;  // set by the thread after its function; Windows only
};

// Starts fn on a new thread; nullopt when the system refuses a thread.
std::optional<Thread> CreateThread(std::function<void()> fn);

void Sleep(uint32_t milliseconds);

// On this thread, a write past the process's file-size limit fails with
// EFBIG instead of raising SIGXFSZ, whose default ends the whole process; the
// signal stays pending on the thread and goes with it. Windows has no such
// signal: there this does nothing.
void blockFileSizeSignal();

}  // namespace vek::platform
