// Form1, the About box: a small modal window with the control title, the
// vendor's name, two links (web page and support mail), the About text about the
// control, the rights notice and an Exit button.
#pragma once

#include "control/poll_timer.h"

namespace vek::control {

// Shows the About box modally, without an owner window, and returns when it
// has been closed (Exit, or the window's close button). While it is shown its
// modal loop keeps `ticks` ticking, so the control's events still arrive.
//
// Returns at once when there is no display, and when an About box is already
// shown (a call from inside an event handler while the box is open).
void showAboutBox(const PollTimer& ticks);

}  // namespace vek::control
