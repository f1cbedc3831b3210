// The Win32 backend has no system-call seam: its services are the Win32
// calls themselves. This empty table only lets the shared tag suites link;
// their tests that fail calls through the seam are POSIX by nature and are
// filtered out of the Windows run (CMakeLists.txt).
#include "platform/sys_calls.h"

namespace vek::platform {

SysCalls& sys() {
  static SysCalls table{};
  return table;
}

const SysCalls& realSysCalls() {
  static const SysCalls table{};
  return table;
}

}  // namespace vek::platform
