// Runs one case of the table against a control through its driver, checking
// each step with GoogleTest assertions.
#pragma once

#include <memory>
#include <string>

#include "tests/control_parity/control_cases.h"
#include "tests/support/temp_dir.h"

namespace vek::parity {

// `folder` holds the case's files; the control's temporary folder points at
// it (or at the case's tempFolder in it), so its deployment lands there too.
void runCase(const ControlCase& c, ControlDriver& driver, const test::TempDir& folder);

// The temporary folder to give the control for the case, as this platform
// names it in TMPDIR or TMP; its fixture written first.
std::string tempFolderFor(const ControlCase& c, const test::TempDir& folder);

// The control of this platform behind a driver, created on the calling
// thread; or why there is none: a build without the control skips, a control
// that is there but cannot be created fails.
struct DriverOrReason {
  std::unique_ptr<ControlDriver> driver;
  std::string whyNot;
  bool skip = false;
};
DriverOrReason makeDriver();

}  // namespace vek::parity
