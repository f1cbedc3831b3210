// The steps every command of vek shares: usage errors and failures as vek
// prints them, paths in the control's Windows form, a stop as a cancel, and
// the main loop of a command.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/core/job_outcome.h"
#include "cli/files/control_path.h"

namespace vek::cli {

// Seconds on the steady clock.
double now();

// A usage error printed with the help hint: exit 2.
int usageError(const std::string& command, const std::string& message);

// A failed request printed as "error N: message" and its hint: exit 1.
int failed(int32_t number, const std::string& message);

// The Windows form of a path of vek's own (a temporary), or why there is none.
std::variant<std::string, PathRefusal> ownControlPath(const std::string& posix);

// How a run that vek was asked to stop ends (stop_signals.h): as a cancel.
JobOutcome userAbort();

// The outcome of a step that ended well, unless vek was asked to stop
// meanwhile: then the steps after it are not taken.
JobOutcome unlessStopped(const JobOutcome& outcome);

// Prints each warning as "vek: warning: ...".
void warnAll(const std::vector<std::string>& warnings);

// -n/--no-clobber: true when something is at `output` already (a link
// too), which is then left alone and listed as skipped.
bool skippedExisting(const std::string& command, const std::string& output);

// The Windows form of a path, or a refusal already printed (exit 2).
std::optional<std::string> windowsPath(const std::string& command, const std::string& posix);

// True when both paths name one existing file, however they are spelt (a
// link, "..", another letter case on a case-insensitive mount). The control
// makes the same comparison (of the paths it is given); vek makes it first on
// the paths as typed, since encoding a file onto itself would destroy it.
bool sameFile(const std::string& a, const std::string& b);

// The control's own number and message for an output that is the input.
JobOutcome sameFileOutcome();

// The main loop of one command, with the keys and signals that steer it.
class Loop {
 public:
  Loop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~Loop() { g_main_loop_unref(loop_); }
  void run() { g_main_loop_run(loop_); }
  void quit() { g_main_loop_quit(loop_); }

 private:
  GMainLoop* loop_;
};

}  // namespace vek::cli
