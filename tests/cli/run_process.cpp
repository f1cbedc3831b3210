// See run_process.h.
#include "tests/cli/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vek::test {

// Starts a program with fork and execv, gathers its output through two pipes and reduces its end
// to one exit code. The constructor forks; the child applies the options and execs, while the
// parent keeps the read ends. Reading happens in pump, which the waiting calls and running()
// drive. A closed pipe is marked by -1, and pid_ stays positive until wait() has reaped the child,
// so signals are sent only while the pid still belongs to it.
ProcessOptions isolatedVek(const std::string& folder, const std::string& temporaryFolder) {
  return {folder,
          {{"TMPDIR", temporaryFolder},
           {"DISPLAY", std::nullopt},
           {"WAYLAND_DISPLAY", std::nullopt},
           {"VEK_DRIVE_Z", std::nullopt}}};
}

bool enterProcessSettings(const ProcessOptions& options) {
  for (const auto& [name, value] : options.env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // An ignored signal stays ignored across exec, whereas a handler would be reset.
  for (int sig : options.ignoredSignals) ::signal(sig, SIG_IGN);
  if (options.ownProcessGroup && setpgid(0, 0) != 0) return false;
  return options.cwd.empty() || chdir(options.cwd.c_str()) == 0;
}

void execInChild(const std::vector<std::string>& argv, const ProcessOptions& options) {
  // _exit skips the exit handlers and stdio buffers copied from the test process, which would
  // otherwise run or print twice.
  if (!enterProcessSettings(options)) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out[2], err[2];
  // Close-on-exec removes the original pipe ends from the program; the dup2 copies lack the flag
  // and survive as its stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execInChild(argv, options);
  }
  // With a write end still open here, read would never report the end and wait() would loop
  // forever.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait();
  }
}

bool ChildProcess::pump(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  // A timeout or an interrupted poll also returns true, meaning only that a pipe was still open.
  // poll skips entries whose descriptor is -1.
  if (poll(fds, 2, timeoutMs) <= 0) return true;
  int* owned[2] = {&outFd_, &errFd_};
  std::string* sinks[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0) {
      sinks[i]->append(buf, n);
    } else {
      close(fds[i].fd);
      *owned[i] = -1;
    }
  }
  return true;
}

bool ChildProcess::waitForStderr(const std::string& text, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (result_.err.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end || !pump(50)) return false;
  }
  return true;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

void ChildProcess::signalGroup(int sig) {
  if (pid_ > 0) kill(-pid_, sig);
}

bool ChildProcess::waitForStdout(size_t bytes, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (result_.out.size() < bytes) {
    if (std::chrono::steady_clock::now() > end || !pump(50)) return false;
  }
  return true;
}

void ChildProcess::closeStdout() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

void ChildProcess::closeStderr() {
  if (errFd_ >= 0) close(errFd_);
  errFd_ = -1;
}

bool ChildProcess::stopNow() {
  if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return false;
  for (;;) {
    siginfo_t info{};
    // kill returns before the stop has taken effect, so this waits for it. WEXITED keeps it from
    // hanging if the program ended first, and WNOWAIT leaves the status for wait() to reap.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return false;
    }
    return info.si_code == CLD_STOPPED;
  }
}

bool ChildProcess::stopWhen(const std::function<bool()>& ready, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (!stopNow()) return false;
    if (ready()) return true;
    resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool ChildProcess::running() {
  pump(0);
  if (pid_ <= 0) return false;
  siginfo_t info{};
  // With WNOHANG, waitid succeeds and leaves si_pid at 0 while there is no exit to report.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

ProcessResult ChildProcess::wait() {
  while (pump(1000)) {
  }
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    // A program killed by SIGKILL (9) gives 137.
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A second wait() or the destructor then finds nothing to reap, and wait() returns the stored
    // result again.
    pid_ = -1;
  }
  return result_;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ChildProcess child(argv, options);
  return child.wait();
}

}  // namespace vek::test
