// The control core on Windows: Timer1 ticks through the creating thread's
// message loop, and a tick may disable or destroy its timer; the name checks
// tell files apart.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "control/globais.h"
#include "control/poll_timer.h"
#include "tests/windows/win32_test_util.h"

namespace {

using vek::control::PollTimer;

// Runs the thread's message loop until `done` or a bound of messages; the
// bound only keeps a broken timer from hanging the test.
template <typename Done>
void runMessagesUntil(Done done) {
  MSG message;
  for (int i = 0; i < 10000 && !done(); ++i) {
    if (::GetMessageA(&message, nullptr, 0, 0) <= 0) return;
    ::DispatchMessageA(&message);
  }
}

// Message-only timer windows of this process (other processes may have
// their own at the same time).
int timerWindowsOfThisProcess() {
  int count = 0;
  HWND window = nullptr;
  while ((window = ::FindWindowExA(HWND_MESSAGE, window, "VekEncodePollTimer", nullptr)) != nullptr) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId()) ++count;
  }
  return count;
}

struct Counter {
  int ticks = 0;
  std::unique_ptr<PollTimer> timer;
  int disableAt = 0;
  int destroyAt = 0;
};

void onTick(void* data) {
  auto* counter = static_cast<Counter*>(data);
  ++counter->ticks;
  if (counter->ticks == counter->disableAt) counter->timer->disable();
  if (counter->ticks == counter->destroyAt) {
    counter->timer.reset();
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
  }
}

TEST(Win32PollTimer, TicksOnlyWhileEnabled) {
  Counter counter;
  counter.timer = std::make_unique<PollTimer>(10, &onTick, &counter);
  EXPECT_FALSE(counter.timer->enabled());
  counter.timer->enable();
  counter.timer->enable();  // a second enable changes nothing
  EXPECT_TRUE(counter.timer->enabled());
  runMessagesUntil([&] { return counter.ticks >= 3; });
  EXPECT_EQ(counter.ticks, 3);
  counter.timer->disable();
  EXPECT_FALSE(counter.timer->enabled());
}

TEST(Win32PollTimer, ATickMayDisableItsTimer) {
  Counter counter;
  counter.disableAt = 2;
  counter.timer = std::make_unique<PollTimer>(10, &onTick, &counter);
  counter.timer->enable();
  runMessagesUntil([&] { return !counter.timer->enabled(); });
  EXPECT_EQ(counter.ticks, 2);
  // Once disabled no tick is left queued: a later enable counts from here.
  counter.disableAt = 0;
  counter.timer->enable();
  runMessagesUntil([&] { return counter.ticks >= 3; });
  EXPECT_EQ(counter.ticks, 3);
}

TEST(Win32PollTimer, ATickMayDestroyItsTimer) {
  Counter counter;
  counter.destroyAt = 1;
  counter.timer = std::make_unique<PollTimer>(10, &onTick, &counter);
  counter.timer->enable();
  runMessagesUntil([&] { return counter.timer == nullptr; });
  EXPECT_EQ(counter.ticks, 1);
  EXPECT_EQ(timerWindowsOfThisProcess(), 0);
}

// An output that exists already is another file, not the input: encoding
// over it again is no "same name" refusal.
TEST(Win32Globais, TwoExistingFilesAreNotTheSameName) {
  vek::wintest::TempFolder folder;
  vek::wintest::writeFile(folder / "in.wav", "a");
  vek::wintest::writeFile(folder / "out.mp3", "b");
  EXPECT_FALSE(vek::control::IsSameName(folder / "in.wav", folder / "out.mp3"));
  EXPECT_TRUE(vek::control::IsSameName(folder / "in.wav", folder / "IN.WAV"));
  EXPECT_TRUE(vek::control::IsSameName(folder / "new.mp3", folder / "NEW.MP3"));
  EXPECT_FALSE(vek::control::IsSameName(folder / "new.mp3", folder / "new2.mp3"));
}

}  // namespace
