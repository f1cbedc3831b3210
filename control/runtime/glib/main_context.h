// The iteration over GLib main contexts that pumpEvents and the About box's
// modal loop run.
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

}  // namespace vek::control
