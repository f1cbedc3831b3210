// The lines vek prints on stderr for a failed request: "error N: message"
// with the control's number and message, and for a failure whose message
// alone does not say what to do, a line that does.
#pragma once

#include <cstdint>
#include <string>

#include <vek/result_codes.h>

namespace vek::cli {

// "error N: message" and the end of the line.
std::string errorLine(int32_t number, const std::string& message);

// The line that follows errorLine for `number`, or the empty text. For 70 and
// 5007 it first names a measured cause in the temporary folder, where one
// holds (failure_causes.h). Otherwise, for 70 it
// names the deployment folder by its POSIX path (the control's message gives
// the Windows form, and says "create" also for a folder that exists but may
// not be used), says what is wrong with it now and what it must be: a folder
// of this user that group and others cannot write. When the fault lies in a
// folder above it (not this user's or root's, or writable by group or others
// without the sticky bit, or another user's symlink), the line names that
// folder instead. For any number, when too few file descriptors are free
// (descriptorCause), the line says so.
std::string errorHint(int32_t number);

}  // namespace vek::cli
