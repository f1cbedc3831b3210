// See terminal_process.h.
#include "tests/cli/terminal_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace vek::test {

// Starts a program on its own terminal with forkpty and drives it through the master side. Output
// arrives through pump, which waitFor and wait call; it gathers in seen_, and consumed_ marks
// where the next search begins. Since wait sets pid_ to -1 once the child is reaped, a second call
// returns -1 and the destructor kills nothing.
TerminalProcess::TerminalProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) execInChild(argv, options);
}

TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait();
  }
  if (master_ >= 0) close(master_);
}

bool TerminalProcess::pump(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the program's side is closed
  seen_.append(buf, static_cast<size_t>(n));
  return true;
}

bool TerminalProcess::waitFor(const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Searching again from consumed_ on each pass also finds text that two reads delivered in
    // pieces.
    const size_t at = seen_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > end || !pump(50)) return false;
  }
}

bool TerminalProcess::type(const std::string& keys) {
  return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

unsigned TerminalProcess::localModes() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return 0;
  return modes.c_lflag;
}

int TerminalProcess::wait() {
  if (pid_ <= 0) return -1;
  // A quiet second counts as still open, so this waits without a limit until the terminal closes.
  while (pump(1000)) {
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vek::test
