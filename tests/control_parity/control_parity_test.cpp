// Every case of the table against this platform's control: the Linux control
// here, the Windows control through COM under Wine. Both programs are built
// from this file; only the driver differs.
#include <gtest/gtest.h>

#include "tests/control_parity/case_runner.h"
#include "tests/support/temp_dir.h"

namespace vek::parity {
namespace {

class ControlParity : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlParity, FollowsTheTable) {
  test::TempDir folder;
  test::ScopedTmpdir tmpdir{tempFolderFor(GetParam(), folder)};
  DriverOrReason made = makeDriver();
  if (made.skip) GTEST_SKIP() << made.whyNot;
  ASSERT_TRUE(made.driver) << made.whyNot;
  std::unique_ptr<ControlDriver>& driver = made.driver;
  runCase(GetParam(), *driver, folder);
  driver.reset();  // the control goes before its folder
}

INSTANTIATE_TEST_SUITE_P(Table, ControlParity, testing::ValuesIn(controlCases()),
                         [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vek::parity
