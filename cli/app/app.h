// The commands of vek, carried out through the control.
#pragma once

#include <string>
#include <vector>

namespace vek::cli {

// Parses the arguments (after the program name), carries out the command and
// returns the exit status: 0 success, 1 the request failed, 2 a usage error.
int runVek(const std::vector<std::string>& args);

}  // namespace vek::cli
