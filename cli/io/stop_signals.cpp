// See stop_signals.h.
#include "cli/io/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vek::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> gStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// The self-pipe: its write end is written at each stop, its read end never
// read, so that it stays readable once a stop came.
struct WakePipe {
  int read = -1;
  int write = -1;
  WakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read = ends[0];
    write = ends[1];
  }
};

WakePipe& wakePipe() {
  static WakePipe pipe;
  return pipe;
}

// Set before any handler is installed; the handler only reads it.
std::atomic<int> gWakeWrite{-1};

void wake() {
  const int saved = errno;
  const int fd = gWakeWrite.load();
  // A full pipe (thousands of signals) is readable already.
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, "s", 1);
  }
  errno = saved;
}

void record(int signal) {
  int none = 0;
  gStop.compare_exchange_strong(none, signal);
  wake();
}

// Async-signal-safe: an atomic and a write(2).
void onStopSignal(int signal) { record(signal); }

}  // namespace

void watchStopSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  gWakeWrite.store(wakePipe().write);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: every wait that must end at a stop polls the
  // stop descriptor, so nothing relies on EINTR (which the libraries vek
  // uses would not all take well).
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int stopSignal() { return gStop.load(); }

void requestStop(int signal) {
  gWakeWrite.store(wakePipe().write);
  record(signal);
}

int stopDescriptor() { return wakePipe().read; }

int exitStatusAfterStop(int status) {
  const int signal = stopSignal();
  return signal != 0 ? 128 + signal : status;
}

}  // namespace vek::cli
