// How one encode job ended, as the control reports it.
#pragma once

#include <cstdint>
#include <string>

namespace vek::cli {

struct JobOutcome {
  int32_t code = 0;  // the control's error number: 0 for success
  std::string message;
};

}  // namespace vek::cli
