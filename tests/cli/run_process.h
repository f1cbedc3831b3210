// Running a program as a user would, for end-to-end tests: arguments, a
// working folder, changes to the environment, its output and exit status.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::test {

struct ProcessOptions {
  std::string cwd;  // empty: the test's own
  // Variables to set (a value) or remove (nullopt) in the child.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Signals the program starts with ignored, as `nohup` or a background job
  // of a script starts it.
  std::vector<int> ignoredSignals = {};
  // A process group of its own (its pid), so that a signal can reach it and
  // its children as a shell's job control reaches a job.
  bool ownProcessGroup = false;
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
  // To the program's process group (see ownProcessGroup).
  void signalGroup(int sig);
  // Collects output until stdout holds at least `bytes` (true) or the
  // program ends or `timeoutMs` passes (false). Output is collected only in
  // these calls: between them the program may fill its pipes and wait.
  bool waitForStdout(size_t bytes, int timeoutMs);
  // Closes this end of the program's stdout or stderr, as a reader that goes
  // away does: its next write there fails (or raises SIGPIPE).
  void closeStdout();
  void closeStderr();
  // Stops the program (SIGSTOP) as soon as `ready()` holds while it is
  // stopped, and leaves it so (true); false when it ends or `timeoutMs`
  // passes first (it runs on). Nothing is collected meanwhile.
  bool stopWhen(const std::function<bool()>& ready, int timeoutMs);
  // Continues a program stopped by stopWhen.
  void resume() { signal(SIGCONT); }
  pid_t pid() const { return pid_; }
  // True until the program has ended (it is not reaped: wait() still
  // gives its status); collects what it wrote so far.
  bool running();
  // Collects the rest of the output and waits for the end.
  ProcessResult wait();

 private:
  bool pump(int timeoutMs);  // false when both pipes are closed
  // Stops the program and waits until it is; false when it has ended.
  bool stopNow();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ProcessResult result_;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vek::test
