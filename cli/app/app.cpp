// The commands of vek on the control. Everything reaches the engine through
// the control's methods and events; paths go in the control's Windows form.
//
// Output: results on stdout (tags, genres, the batch summary), progress and
// messages on stderr. A failed request prints "error N: message" with the
// control's number and message (the tag methods return bare numbers, so
// their messages are vek's own, per method) and exits 1; where that message
// alone does not say what to do (70, the deployment folder) a line of vek's
// own follows. A usage error exits 2 before anything is done.
//
// encode and batch: prepare the input (any audio file, or standard input, as
// a file the control takes), encode, write the tags, deliver (standard
// output); the steps around the encode are in cli/encode/encode_flow.h. With --json
// one JSON line per finished file goes to stdout.
//
// This file is the dispatcher; each command has a file of its own
// (commands.h), and the steps they share are in command_steps.h,
// encode_steps.h and tag_steps.h.
#include "cli/app/app.h"

#include <iostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/commands.h"
#include "cli/files/private_temp.h"
#include "cli/io/stop_signals.h"
#include "cli/report/error_report.h"

namespace vek::cli {

namespace {

int dispatch(const Request& request) {
  return std::visit(
      [](const auto& r) -> int {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, EncodeRequest>) return runEncode(r);
        if constexpr (std::is_same_v<T, BatchRequest>) return runBatch(r);
        if constexpr (std::is_same_v<T, TagShowRequest>) return runTagShow(r);
        if constexpr (std::is_same_v<T, TagSetRequest>) return runTagSet(r);
        if constexpr (std::is_same_v<T, TagRemoveRequest>) return runTagRemove(r);
        if constexpr (std::is_same_v<T, GenresRequest>) return runGenres();
        if constexpr (std::is_same_v<T, AboutRequest>) return runAbout(r);
        if constexpr (std::is_same_v<T, ExampleRequest>) return runExample(r);
      },
      request);
}

int runCommand(const std::vector<std::string>& args) {
  ParseOutcome parsed = parseCommandLine(args);
  std::cout << parsed.out;
  std::cerr << parsed.err;
  if (!parsed.request) return parsed.exitCode;
  // What killed runs of vek left in the temporary folder (private_temp.h).
  PrivateTempDir::removeLeftByEndedRuns();
  try {
    return dispatch(*parsed.request);
  } catch (const vek::ControlError& e) {
    // The control's machinery failed (deploying or loading its libraries).
    return failed(e.number(), e.description());
  }
}

}  // namespace

int runVek(const std::vector<std::string>& args) {
  const int status = runCommand(args);
  // A stop that came after the last step that looks for one (its write was
  // whole) still ends the run as a cancel, so that what vek reports never
  // depends on the moment the signal came.
  if (stopRequested() && status == kExitSuccess) std::cerr << errorLine(userAbort().code, userAbort().message);
  return exitStatusAfterStop(status);
}

}  // namespace vek::cli
