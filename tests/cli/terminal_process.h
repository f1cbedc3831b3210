// Running a program on a pseudo-terminal, as a user at a terminal would:
// what it writes there, keys typed into it, its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/cli/run_process.h"

namespace vek::test {

class TerminalProcess {
 public:
  TerminalProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads what the program writes until `text` shows after what earlier
  // calls consumed (true), or the program ends or `timeoutMs` passes (false).
  bool waitFor(const std::string& text, int timeoutMs);
  // Everything the program has written so far.
  const std::string& seen() const { return seen_; }
  bool type(const std::string& keys);
  // The terminal's local modes now (ICANON, ECHO, ...).
  unsigned localModes() const;
  // Reads the rest of the output and waits for the end: the exit status, or
  // 128 + the signal that ended the program.
  int wait();

 private:
  bool pump(int timeoutMs);  // false once the program has closed the terminal

  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
  size_t consumed_ = 0;
};

}  // namespace vek::test
