// Timer1, the control's poll timer: a repeating timer on the thread that
// creates it, disabled until enable(). Ticks call `tick(data)`; the timer may
// be disabled or destroyed from inside a tick.
//
// Each runtime gives it its own source of ticks: on Linux a source on the
// thread-default GLib main context (runtime/glib), on Windows a SetTimer on
// a message-only window of the creating thread (runtime/win32). Either way
// ticks arrive only while that thread runs its event loop.
#pragma once

#include <memory>

namespace vek::control {

class PollTimer {
 public:
  using TickFunction = void (*)(void* data);

  PollTimer(unsigned intervalMs, TickFunction tick, void* data);
  ~PollTimer();
  PollTimer(const PollTimer&) = delete;
  PollTimer& operator=(const PollTimer&) = delete;

  // Enabling an enabled timer changes nothing (its next tick stays where it is).
  void enable();
  void disable();
  bool enabled() const;

  // The runtime's own record of the timer, defined by each runtime.
  struct Runtime;
  Runtime& runtime() const { return *runtime_; }

 private:
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace vek::control
