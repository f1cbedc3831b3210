// The control's use of GLib main contexts: the poll timer (Timer1) and the
// iteration that pumpEvents and the About box's modal loop run.
#pragma once

#include <glib.h>

#include <span>

namespace vek::control {

// Runs one iteration over several main contexts at once: waits until a source
// of any of them is ready or `timeoutMs` has passed (-1: no limit, 0: do not
// wait), then dispatches what is ready in each. A context that another thread
// owns is left out. True when something was dispatched.
//
// The About box needs this because GDK's events arrive on the global default
// context while the poll timer lives on the control thread's default context,
// which a program may have pushed as a context of its own.
bool iterateContexts(std::span<GMainContext* const> contexts, int timeoutMs);

// A repeating timer on the thread-default main context of the thread that
// creates it, disabled until enable(). Ticks call `tick(data)`; the timer may
// be disabled or destroyed from inside a tick.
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
  bool enabled() const { return source_ != nullptr; }
  GMainContext* context() const { return context_; }

 private:
  static gboolean onTimeout(gpointer self);

  unsigned intervalMs_;
  TickFunction tick_;
  void* data_;
  GMainContext* context_;
  GSource* source_ = nullptr;
};

}  // namespace vek::control
