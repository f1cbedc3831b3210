#include "platform/priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/thread.h"

namespace vek::platform {
namespace {

int niceOfThread(pid_t tid) {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// Each test runs as a process of its own, so lowering its priority harms no other test.
TEST(Priority, IdleReachesEveryThreadOfTheProcess) {
  std::atomic<pid_t> otherTid{0};
  std::atomic<bool> stop{false};
  auto other = CreateThread([&] {
    otherTid = static_cast<pid_t>(::syscall(SYS_gettid));
    while (!stop) Sleep(1);
  });
  ASSERT_TRUE(other.has_value());
  while (otherTid == 0) Sleep(1);
  SetPriorityClass(PriorityClass::Idle);
  EXPECT_EQ(niceOfThread(static_cast<pid_t>(::syscall(SYS_gettid))), 19);
  EXPECT_EQ(niceOfThread(otherTid), 19);
  stop = true;
  other->join();
}

}  // namespace
}  // namespace vek::platform
