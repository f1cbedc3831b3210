// Runs one case of the table against a control through its driver, checking
// each step with GoogleTest assertions.
#pragma once

#include <memory>
#include <string>

#include "tests/control_parity/control_cases.h"
#include "tests/support/temp_dir.h"

namespace vek::parity {

// `folder` holds the case's files; the control's temporary folder points at
// it, so its deployment lands there too.
void runCase(const ControlCase& c, ControlDriver& driver, const test::TempDir& folder);

// The control of this platform behind a driver, created on the calling
// thread; null with `whyNot` set when it cannot be had here.
std::unique_ptr<ControlDriver> makeDriver(std::string& whyNot);

}  // namespace vek::parity
