// Which process a leftover belongs to, and whether that process has ended.
//
// A process id alone is reused: a file named only after it stays protected
// by whatever unrelated process later gets the number, and could even be
// taken for a live one's. A stamp adds the moment the process started (clock
// ticks after boot, field 22 of /proc/<pid>/stat) and the first 8 hex digits
// of the boot's id, so that a process of the same id started later, or in a
// later boot (a /tmp kept across reboots), is not taken for it. Where /proc
// cannot tell (no /proc), a field is "0" and is not compared: the stamp is
// then as good as its pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::platform {

struct ProcessStamp {
  pid_t pid = 0;
  uint64_t startTicks = 0;  // 0: not known
  std::string boot = "0";   // 8 lowercase hex digits, or "0": not known
};

// This process's stamp.
ProcessStamp currentProcessStamp();

// "<pid>-<start ticks>-<boot>".
std::string stampText(const ProcessStamp& stamp);

// The stamp that `name` carries when it is `<prefix><stamp>-<suffix>`, the
// suffix one or more letters and digits (what mkdtemp puts there); nullopt
// for any other name.
std::optional<ProcessStamp> stampInName(std::string_view name, std::string_view prefix);

// True when no process of this user has that id: none runs (ESRCH), or the
// one that does is another user's (EPERM), which cannot be the one of this
// user that made the file.
bool processHasEnded(pid_t pid);

// True when the stamped process has ended: as above, or the id now names a
// process that started at another moment or in another boot.
bool processHasEnded(const ProcessStamp& stamp);

}  // namespace vek::platform
