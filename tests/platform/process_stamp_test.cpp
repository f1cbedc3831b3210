// The names that carry a process stamp, and what a stamp says of its process.
#include "platform/process_stamp.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>

namespace vek::platform {
namespace {

struct NameCase {
  const char* name;
  bool stamped;
};

// Only `vek-<pid>-<start>-<boot>-<letters and digits>` is a stamped name:
// the engine's `vek-<uid>`, an old `vek-XXXXXX`, a test's `vek-test-XXXXXX`
// and every near miss are not.
TEST(ProcessStamp, OnlyAWholeStampedNameCarriesAStamp) {
  const NameCase cases[] = {
      {"vek-123-456-0a1b2c3d-Ab12Cd", true},
      {"vek-123-0-0-x", true},
      {"vek-1001", false},
      {"vek-Ab12Cd", false},
      {"vek-test-Ab12Cd", false},
      {"vek-0-456-0a1b2c3d-Ab12Cd", false},
      {"vek-123-456-0A1B2C3D-Ab12Cd", false},
      {"vek-123-456-0a1b2c3-Ab12Cd", false},
      {"vek-123-456-0a1b2c3d-", false},
      {"vek-123-456-0a1b2c3d-Ab-2Cd", false},
      {"vek-123-456-0a1b2c3d-Ab/Cd", false},
      {"vek-99999999999-456-0a1b2c3d-Ab12Cd", false},
      {"xvek-123-456-0a1b2c3d-Ab12Cd", false},
      {"vek-+123-456-0a1b2c3d-Ab12Cd", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(stampInName(c.name, "vek-").has_value(), c.stamped) << c.name;
  const auto stamp = stampInName("vek-123-456-0a1b2c3d-Ab12Cd", "vek-");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->pid, 123);
  EXPECT_EQ(stamp->startTicks, 456u);
  EXPECT_EQ(stamp->boot, "0a1b2c3d");
}

// This process's stamp reads back as itself and names a live process; the
// same pid with another start or boot, and a reaped child, have ended.
TEST(ProcessStamp, TellsThisProcessFromEndedAndRecycledOnes) {
  const ProcessStamp self = currentProcessStamp();
  ASSERT_NE(self.startTicks, 0u);
  ASSERT_NE(self.boot, "0");
  const auto read = stampInName("vek-" + stampText(self) + "-Ab12Cd", "vek-");
  ASSERT_TRUE(read);
  EXPECT_FALSE(processHasEnded(*read));

  ProcessStamp later = self;
  later.startTicks += 1;
  EXPECT_TRUE(processHasEnded(later));
  ProcessStamp otherBoot = self;
  otherBoot.boot = self.boot == "00000000" ? "00000001" : "00000000";
  EXPECT_TRUE(processHasEnded(otherBoot));

  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(processHasEnded(child));
  EXPECT_TRUE(processHasEnded(ProcessStamp{child, self.startTicks, self.boot}));
}

}  // namespace
}  // namespace vek::platform
