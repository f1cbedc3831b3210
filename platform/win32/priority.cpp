// The priority classes are the process's own Win32 classes.
#include "platform/priority.h"

#include <windows.h>

namespace vek::platform {

// The nice value a class stands for on Linux, kept for the shared contract.
int niceValueOf(PriorityClass priority) {
  switch (priority) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::High: return -10;
    case PriorityClass::Normal: break;
  }
  return 0;
}

bool SetPriorityClass(PriorityClass priority) {
  DWORD win32Class = NORMAL_PRIORITY_CLASS;
  if (priority == PriorityClass::Idle) win32Class = IDLE_PRIORITY_CLASS;
  if (priority == PriorityClass::High) win32Class = HIGH_PRIORITY_CLASS;
  return ::SetPriorityClass(::GetCurrentProcess(), win32Class) != FALSE;
}

}  // namespace vek::platform
