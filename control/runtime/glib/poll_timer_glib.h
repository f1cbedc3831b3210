// Timer1 on GLib: a timeout source on the thread-default main context of the
// thread that made the timer.
#pragma once

#include <glib.h>

#include "control/poll_timer.h"

namespace vek::control {

struct PollTimer::Runtime {
  unsigned intervalMs;
  TickFunction tick;
  void* data;
  GMainContext* context;
  GSource* source = nullptr;
};

}  // namespace vek::control
