// Process priority classes.
//
// Linux keeps a nice value per thread, so a class is applied to every thread
// of the process (walking /proc/self/task): idle is nice 19, normal 0, high
// -10. A refusal (no privilege) is ignored, as a failed SetPriorityClass is.
// An unprivileged process cannot lower its nice value again: after idle, the
// normal and high classes stay refused.
#pragma once

namespace vek::platform {

enum class PriorityClass { Idle, Normal, High };

int niceValueOf(PriorityClass priority);

// True when every thread took the class.
bool SetPriorityClass(PriorityClass priority);

}  // namespace vek::platform
