// Running a program as a user would, for end-to-end tests: arguments, a
// working folder, changes to the environment, its output and exit status.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::test {

struct ProcessOptions {
  std::string cwd;  // empty: the test's own
  // Variables to set (a value) or remove (nullopt) in the child.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

struct ProcessResult {
  int exitCode = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// vek run in `folder` with a temporary folder of its own (where the control
// deploys its libraries), no display and the default drive mapping.
ProcessOptions isolatedVek(const std::string& folder, const std::string& temporaryFolder);

// In a child about to exec: applies the options' environment and folder;
// false when the folder cannot be entered.
bool enterProcessSettings(const ProcessOptions& options);

// In a child: applies the options and runs `argv`; never returns (exit 126
// when the folder cannot be entered, 127 when the program cannot be run).
[[noreturn]] void execInChild(const std::vector<std::string>& argv, const ProcessOptions& options);

// A started program whose stdout and stderr are collected; its stdin is
// /dev/null.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Collects output until stderr holds `text` (true) or the program ends or
  // `timeoutMs` passes (false).
  bool waitForStderr(const std::string& text, int timeoutMs);
  void signal(int sig);
  pid_t pid() const { return pid_; }
  // True until the program has ended (it is not reaped: wait() still
  // gives its status); collects what it wrote so far.
  bool running();
  // Collects the rest of the output and waits for the end.
  ProcessResult wait();

 private:
  bool pump(int timeoutMs);  // false when both pipes are closed

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ProcessResult result_;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vek::test
