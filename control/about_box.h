// Form1, the About box: a small modal window with the control title, the
// vendor's name, two links (web page and support mail), the About text about the
// control, the rights notice and an Exit button.
#pragma once

#include <glib.h>

namespace vek::control {

// Shows the About box modally, without an owner window, and returns when it
// has been closed (Exit, or the window manager's close button). While it is
// shown the modal loop runs GDK's context and `tickContext` together, so the
// control's poll timer keeps ticking and its events still arrive.
//
// Returns at once when there is no display (GTK cannot be initialised), and
// when an About box is already shown (a call from inside an event handler
// while the box is open). GTK is used on the calling thread, which must be
// the thread that owns GTK in a GTK program. GTK is initialised without
// touching the process locale.
void showAboutBox(GMainContext* tickContext);

}  // namespace vek::control
