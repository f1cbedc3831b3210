// vek example: the built-in example tune as a WAV file.
#include "cli/app/commands.h"

#include <iostream>
#include <string>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/input/wav_file.h"

namespace vek::cli {

int runExample(const ExampleRequest& r) {
  std::string problem = writeExampleWav(r.output, r.seconds);
  if (!problem.empty()) {
    std::cerr << "vek: " << problem << "\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

}  // namespace vek::cli
