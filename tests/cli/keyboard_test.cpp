// The keys and signals that steer an encode, through a real GLib main
// context, a pipe standing in for the keyboard, and a pseudo-terminal.
#include "cli/terminal/keyboard.h"

#include "cli/io/stop_signals.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace vek::cli {
namespace {

TEST(Keyboard, KeyActions) {
  EXPECT_EQ(keyAction(' '), KeyAction::TogglePause);
  EXPECT_EQ(keyAction('q'), KeyAction::Cancel);
  EXPECT_EQ(keyAction('Q'), KeyAction::Cancel);
  EXPECT_EQ(keyAction('\x03'), KeyAction::Cancel);
  for (char other : {'p', 'x', '\n', '\r', '\x1b', '0'}) EXPECT_EQ(keyAction(other), KeyAction::None);
}

// Runs the default main context until nothing more is due.
void drain() {
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

TEST(Keyboard, KeysArriveThroughTheMainLoop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<KeyAction> seen;
  {
    ControlKeys keys(fds[0], [&](KeyAction a) { seen.push_back(a); });
    ASSERT_EQ(write(fds[1], " xq", 3), 3);
    drain();
    EXPECT_EQ(seen, (std::vector<KeyAction>{KeyAction::TogglePause, KeyAction::Cancel}));
    // The end of input stops the watch without a call.
    close(fds[1]);
    drain();
    EXPECT_EQ(seen.size(), 2u);
  }
  close(fds[0]);
}

// Each case runs in a child of its own: the watch is for the whole process.
class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// One stop, recorded once: the first signal is the one the exit status
// names, and later ones neither change it nor end the process.
void firstSignalCounts() {
  watchStopSignals();
  if (stopRequested() || readable(stopDescriptor())) _exit(10);
  raise(SIGTERM);
  raise(SIGINT);
  raise(SIGHUP);
  if (stopSignal() != SIGTERM || !readable(stopDescriptor())) _exit(11);
  if (exitStatusAfterStop(1) != 143 || exitStatusAfterStop(0) != 143) _exit(12);
  // SIGPIPE is ignored: a write to a reader that has gone fails instead.
  int ends[2];
  if (pipe(ends) != 0) _exit(13);
  close(ends[0]);
  if (write(ends[1], "x", 1) != -1 || errno != EPIPE) _exit(14);
  _exit(0);
}

TEST_F(StopSignals, TheFirstSignalIsRecordedAndNoneEndsTheProcess) {
  EXPECT_EXIT(firstSignalCounts(), ::testing::ExitedWithCode(0), "");
}

// What came in ignored (nohup, a background job of a script) stays so.
void ignoredStaysIgnored() {
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  watchStopSignals();
  struct sigaction now {};
  for (int sig : {SIGHUP, SIGINT}) {
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(10);
  }
  raise(SIGHUP);
  raise(SIGINT);
  if (stopRequested() || exitStatusAfterStop(0) != 0) _exit(11);
  raise(SIGTERM);
  if (stopSignal() != SIGTERM) _exit(12);
  _exit(0);
}

TEST_F(StopSignals, ASignalThatCameInIgnoredStaysIgnored) {
  EXPECT_EXIT(ignoredStaysIgnored(), ::testing::ExitedWithCode(0), "");
}

// A stop vek finds itself (standard output's reader gone) reads as SIGPIPE.
void requestedStop() {
  watchStopSignals();
  requestStop(SIGPIPE);
  raise(SIGTERM);
  if (stopSignal() != SIGPIPE || exitStatusAfterStop(1) != 141 || !readable(stopDescriptor())) _exit(10);
  _exit(0);
}

TEST_F(StopSignals, AStopOfVeksOwnReadsAsSigpipe) { EXPECT_EXIT(requestedStop(), ::testing::ExitedWithCode(0), ""); }

// The watch of a command hears a stop once, however many signals come, and
// a stop that came before the watch began is heard on its first turn.
void cancelsOnce(bool before) {
  watchStopSignals();
  if (before) raise(SIGINT);
  std::vector<KeyAction> seen;
  {
    ControlKeys keys(-1, [&](KeyAction a) { seen.push_back(a); });
    if (!before) raise(SIGINT);
    raise(SIGTERM);
    drain();
    if (seen != std::vector<KeyAction>{KeyAction::Cancel}) _exit(10);
  }
  // Once the watch has gone the signals still only stop the run.
  raise(SIGHUP);
  drain();
  _exit(seen.size() == 1 && stopSignal() == SIGINT ? 0 : 11);
}

TEST_F(StopSignals, AWatchCancelsOnceForAStop) {
  EXPECT_EXIT(cancelsOnce(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(cancelsOnce(true), ::testing::ExitedWithCode(0), "");
}

TEST(Keyboard, RawTerminalLeavesATerminalOfAnotherSessionAlone) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    // Not the controlling terminal of this process: reading it or changing
    // its mode is not ours to do.
    RawTerminal raw(slave);
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_FALSE(raw.active());
    EXPECT_EQ(during.c_lflag, before.c_lflag);
  }
  close(master);
  close(slave);
}

TEST(Keyboard, RawTerminalOnTheForegroundTerminal) {
  // A child in a new session, with the pseudo-terminal as its controlling
  // terminal, checks the raw mode and its restoration from the inside.
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    termios before{}, during{}, after{};
    tcgetattr(STDIN_FILENO, &before);
    bool active;
    {
      RawTerminal raw(STDIN_FILENO);
      active = raw.active();
      tcgetattr(STDIN_FILENO, &during);
    }
    tcgetattr(STDIN_FILENO, &after);
    bool ok = active && !(during.c_lflag & (ICANON | ECHO)) && (during.c_lflag & ISIG) && (before.c_lflag & ICANON) &&
              after.c_lflag == before.c_lflag;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // Keep the master side read so that the child never blocks on output.
  char buf[256];
  while (waitpid(pid, &status, WNOHANG) == 0) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(master, &set);
    timeval tv{0, 10000};
    if (select(master + 1, &set, nullptr, nullptr, &tv) > 0 && read(master, buf, sizeof buf) <= 0) {
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vek::cli
