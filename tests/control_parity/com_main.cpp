// The Windows program of the control cases: the thread joins a
// single-threaded apartment (OleInitialize, as a form's thread does), and
// each case gets a control made through COM.
#include <ole2.h>

#include <gtest/gtest.h>

#include "tests/control_parity/case_runner.h"
#include "tests/control_parity/com_driver.h"

namespace vek::parity {

DriverOrReason makeDriver() {
  DriverOrReason made;
  if (ocxBesideThisProgram().empty()) {
    made.whyNot = std::string("no ") + kOcxFile + " in this build: the control is not built yet";
    made.skip = true;
    return made;
  }
  made.driver = makeComDriver(made.whyNot);
  return made;
}

}  // namespace vek::parity

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (FAILED(::OleInitialize(nullptr))) return 3;
  const int result = RUN_ALL_TESTS();
  ::OleUninitialize();
  return result;
}
