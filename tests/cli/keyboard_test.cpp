// The keys and signals that steer an encode, through a real GLib main
// context, a pipe standing in for the keyboard, and a pseudo-terminal.
#include "cli/keyboard.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(Keyboard, SignalsCancelWhileWatchedAndNotAfter) {
  std::vector<KeyAction> seen;
  {
    ControlKeys keys(-1, [&](KeyAction a) { seen.push_back(a); });
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      raise(sig);
      // The signal is handed to the main context from GLib's own thread.
      for (int i = 0; i < 200 && seen.size() < 3 && !g_main_context_iteration(nullptr, FALSE); ++i) {
        g_usleep(5000);
      }
      drain();
    }
  }
  EXPECT_EQ(seen, (std::vector<KeyAction>(3, KeyAction::Cancel)));
  // After: each signal has its default action again (a Ctrl-C once the
  // encode is over ends vek as usual), and nothing is left to call.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
  drain();
  EXPECT_EQ(seen.size(), 3u);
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
