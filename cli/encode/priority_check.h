// Whether vek may raise its priority, as `-p high` asks: without the right the
// system refuses it silently (the control ignores a refused priority), so vek
// says so once and encodes at normal priority.
#pragma once

#include <ostream>

#include "cli/core/encode_settings.h"

namespace vek::cli {

inline constexpr const char* kCannotRaisePriority =
    "cannot raise the priority without CAP_SYS_NICE; encoding at normal";

// True when this process may lower its nice value to -10, the high class:
// it holds CAP_SYS_NICE, or its RLIMIT_NICE allows that value.
bool canRaisePriority();

// The settings to encode with. High priority without the right to it becomes
// normal, with one warning on `err`.
EncodeSettings withPossiblePriority(const EncodeSettings& settings, std::ostream& err);

}  // namespace vek::cli
