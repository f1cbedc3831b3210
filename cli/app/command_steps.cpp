// The steps every command of vek shares.
#include "cli/app/command_steps.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vek/VekEncode.h>
#include <vek/environment.h>
#include <vek/messages.h>

#include "cli/core/exit_codes.h"
#include "cli/core/job_outcome.h"
#include "cli/files/control_path.h"
#include "cli/io/stop_signals.h"
#include "cli/report/error_report.h"

namespace vek::cli {

double now() {
  using namespace std::chrono;
  // The steady clock has no fixed zero, so only the difference of two calls means anything, as in
  // endEncode's now() - begin. A change of the system time does not disturb it.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Returns the exit code so that a caller can print and leave in one statement. With command
// "encode" the hint reads: Run 'vek encode --help' to see the options.
int usageError(const std::string& command, const std::string& message) {
  std::cerr << "vek: " << message << "\nRun 'vek " << command << " --help' to see the options.\n";
  return kExitUsage;
}

int failed(int32_t number, const std::string& message) {
  std::cerr << errorLine(number, message) << errorHint(number);
  return kExitFailed;
}

std::variant<std::string, PathRefusal> ownControlPath(const std::string& posix) {
  return toControlPath(posix, [](const std::string& p) { return vek::toWindowsPath(p); });
}

JobOutcome userAbort() { return {kResultUserAbort, vek::resultMessage(kResultUserAbort)}; }

// Only a success turns into a cancel: an outcome that failed before the stop keeps its own code
// and message.
JobOutcome unlessStopped(const JobOutcome& outcome) {
  return outcome.code == 0 && stopRequested() ? userAbort() : outcome;
}

void warnAll(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << "vek: warning: " << warning << "\n";
}

bool skippedExisting(const std::string& command, const std::string& output) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and is not written through. The error_code overload keeps a failed lookup from
  // throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(output, error))) return false;
  std::cerr << "vek: " << command << ": skipped '" << output << "': it exists (-n)\n";
  return true;
}

std::optional<std::string> windowsPath(const std::string& command, const std::string& posix) {
  auto result = toControlPath(posix, vek::toWindowsPath);
  if (auto* refusal = std::get_if<PathRefusal>(&result)) {
    // The exit code is dropped here, so a caller that gets nullopt must return kExitUsage itself
    // and print nothing more.
    usageError(command, refusal->message);
    return std::nullopt;
  }
  return std::get<std::string>(result);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // The same resolution as the Windows form the control gets.
  return std::filesystem::equivalent(physicalPath(a), physicalPath(b), ec) && !ec;
}

JobOutcome sameFileOutcome() { return {vek::resultNumber(kRefusedSameFile), vek::resultMessage(kRefusedSameFile)}; }

}  // namespace vek::cli
