// Timer1 on Windows: ticks through the creating thread's message loop, and a
// tick may disable or destroy its timer.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "control/poll_timer.h"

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
  EXPECT_EQ(::FindWindowExA(HWND_MESSAGE, nullptr, "VekEncodePollTimer", nullptr), nullptr);
}

}  // namespace
