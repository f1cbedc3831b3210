// Main-loop helpers for tests that drive a control as a host application
// would: a fresh thread-default GLib main context for a test's lifetime, so
// the control's timer ticks on a context only that test pumps, and a loop
// that pumps it until a condition holds.
#pragma once

#include <glib.h>
#include <vek/VekEncode.h>

#include <algorithm>
#include <functional>

namespace vek::test {

class MainContext {
 public:
  MainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~MainContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  MainContext(const MainContext&) = delete;
  MainContext& operator=(const MainContext&) = delete;

 private:
  GMainContext* context_;
};

// Pumps the thread's main contexts until `done` is true or `limitMs` has
// passed; true when `done` became true.
inline bool runUntil(const std::function<bool()>& done, int limitMs = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64{limitMs} * 1000;
  while (!done()) {
    const gint64 left = (end - g_get_monotonic_time()) / 1000;
    if (left <= 0) return false;
    vek::pumpEvents(std::chrono::milliseconds(std::min<gint64>(left, 50)));
  }
  return true;
}

}  // namespace vek::test
