// vek encode: prepare the input (any audio file, or standard input, as a file
// the control takes), encode on one control or several (a split encode),
// write the tags, deliver to standard output; with --json one JSON line. The
// steps around the encode are in cli/encode/encode_flow.h.
#include "cli/app/commands.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/encode_steps.h"
#include "cli/core/encode_settings.h"
#include "cli/core/exit_codes.h"
#include "cli/core/job_outcome.h"
#include "cli/encode/encode_flow.h"
#include "cli/encode/priority_check.h"
#include "cli/files/control_path.h"
#include "cli/files/output_claim.h"
#include "cli/files/private_temp.h"
#include "cli/input/audio_input.h"
#include "cli/io/standard_output.h"
#include "cli/io/stop_signals.h"
#include "cli/report/encode_report.h"
#include "cli/report/error_report.h"
#include "cli/report/failure_causes.h"
#include "cli/split/info_frame_file.h"
#include "cli/split/segmented_encode.h"
#include "cli/split/used_settings.h"
#include "cli/tags/tag_write_guard.h"
#include "cli/terminal/keyboard.h"
#include "cli/terminal/progress.h"

namespace vek::cli {

namespace {

ProgressStyle styleFor(const EncodeSettings& s) {
  if (s.quiet) return ProgressStyle::Quiet;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// The encode itself: one control, its progress on stderr, the keys and
// signals that steer it. Paths are POSIX; `in` and `target` come from the
// steps around it (cli/encode/encode_flow.h).
JobOutcome encodeOne(const EncodeRequest& r, const EncodeSettings& settings, const EncodePaths& paths,
                     OutputClaim& claim, std::optional<double> seconds) {
  ProgressStyle style = styleFor(settings);
  ProgressRenderer renderer(style, std::cerr, seconds);
  Loop loop;
  JobOutcome outcome;
  // On every core when the file is long enough (segmented_encode.h).
  SegmentedEncode job(
      paths, claim, settings, SplitSettings{r.jobs, r.minSegmentSeconds},
      [&](int percent) { renderer.update(percent, now()); },
      [&](const JobOutcome& o) {
        outcome = o;
        loop.quit();
      });

  RawTerminal terminal(STDIN_FILENO);
  ControlKeys keys(terminal.active() ? STDIN_FILENO : -1, [&](KeyAction action) {
    if (action == KeyAction::TogglePause) {
      bool paused = !renderer.paused();
      job.setPaused(paused);
      renderer.setPaused(paused, now());
    } else if (action == KeyAction::Cancel) {
      job.cancel();
    }
  });
  if (style == ProgressStyle::Bar && terminal.active()) {
    std::cerr << "Encoding " << r.input << " (space pauses, q cancels)\n";
  }
  // Standard output's reader gone while the MP3 is made: no one takes it.
  std::optional<ReaderGoneWatch> readerGone;
  if (r.output == "-") readerGone.emplace(STDOUT_FILENO);
  renderer.start(now());
  if (stopRequested()) {
    outcome = userAbort();  // asked to stop before the encode began
  } else {
    job.start();
    loop.run();
  }
  // The Info frame is written in one go, once the encode was not stopped.
  outcome = finishEncodedFile(paths.inputPosix, paths.outputPosix, settings, unlessStopped(outcome));
  std::optional<std::string> changed;
  if (outcome.code == 0 && !settings.quiet)
    changed = changedSettingsLine(paths.inputPosix, paths.outputPosix, settings);
  if (r.showSegments) {
    std::cerr << "segments joined: " << job.segmentsJoined() << " " << job.whyOneJob() << "\n";
  }
  renderer.finish(outcome.code == 0, now());
  if (changed) std::cerr << *changed;
  return outcome;
}

// The refusals of `encode` before anything is done; the exit code, or
// nullopt to go on.
std::optional<int> refusedEncodePaths(const EncodeRequest& r) {
  const bool fromStdin = r.input == "-";
  const bool toStdout = r.output == "-";
  if (!fromStdin && !windowsPath("encode", r.input)) return kExitUsage;
  if (!toStdout && !windowsPath("encode", r.output)) return kExitUsage;
  if (toStdout && standardOutputClosed()) {
    std::cerr << "vek: standard output is closed, so the MP3 cannot be written to it: give an output file "
                 "instead of '-', or start vek with standard output open\n";
    return kExitFailed;
  }
  const std::string instead = "to write into it, give '-' and redirect standard output";
  if (auto refused = toStdout ? std::nullopt : refusedOutputKind(r.output, instead)) {
    std::cerr << failureText(*refused);
    return kExitFailed;
  }
  if (!fromStdin && !toStdout && sameFile(r.input, r.output)) {
    JobOutcome refused = sameFileOutcome();
    return failed(refused.code, refused.message);
  }
  return std::nullopt;
}

// After a good encode: the tags, then the MP3 to standard output if asked.
FileEnd tagAndDeliver(const EncodeRequest& r, EncodeTagWriter& tagWriter, const JobOutcome& encoded,
                      const PreparedInput& in, const EncodeTarget& target, const std::string& windowsOutput,
                      OutputClaim& claim) {
  FileEnd end{unlessStopped(encoded), false, {}};
  if (end.outcome.code != 0) return end;
  std::vector<std::string> warnings;
  JobOutcome tagged = tagWriter.write(windowsOutput, r.output == "-" ? "-" : r.output, in.tags, warnings,
                                      [&claim] { return claim.follow(); });
  if (tagged.code != 0) end.outcome = tagged;
  warnAll(warnings);
  end.outcome = unlessStopped(end.outcome);
  if (end.outcome.code == 0 && target.toStdout) {
    std::string why = deliverToStdout(target.path);
    if (stopRequested()) return {userAbort(), false, {}};
    if (!why.empty()) end = {{kResultOutputCreateFailed, "cannot write the MP3 to standard output: " + why}, true, {}};
  }
  return end;
}

// Why the control could not write vek's own file on its way to standard
// output, as a detail line; empty when nothing measured explains it.
std::string temporaryOutputDetail(int32_t code, const std::string& path) {
  std::string line = outputCause(code, path, true);
  if (line.empty()) return line;
  line.pop_back();  // its newline
  return line.starts_with("vek: ") ? line.substr(5) : line;
}

// A prepared input to its target: the paths in the control's form, the
// encode, and what follows a good one.
FileEnd encodePrepared(const EncodeRequest& r, const EncodeSettings& settings, EncodeTagWriter& tagWriter,
                       const PreparedInput& in, PrivateTempDir& temp) {
  std::string error;
  std::optional<EncodeTarget> target = encodeTarget(r.output, temp, "output", error);
  auto input = ownControlPath(in.path);
  auto output = target ? ownControlPath(target->path) : std::variant<std::string, PathRefusal>();
  if (!target) return {{kResultOutputCreateFailed, error}, true, {}};
  if (auto* refusal = std::get_if<PathRefusal>(&input)) {
    return {{kRefusedInputInvalid, refusal->message}, true, {}};
  }
  if (auto* refusal = std::get_if<PathRefusal>(&output)) {
    return {{kResultOutputCreateFailed, refusal->message}, true, {}};
  }
  const std::string& windowsOutput = std::get<std::string>(output);
  const EncodePaths paths{in.path, target->path, std::get<std::string>(input), windowsOutput};
  // Held from before the job creates the file to vek's last write into it
  // (output_claim.h).
  OutputClaim claim;
  if (std::string refusal = claim.claim(target->path, r.output); !refusal.empty()) {
    return {{kResultOutputCreateFailed, refusal}, true, {}};
  }
  JobOutcome encoded = encodeOne(r, settings, paths, claim, in.seconds);
  if (encoded.code != 0) {
    if (refusedBeforeWriting(encoded.code)) claim.undoCreation();
    std::string detail = refusalDetail(encoded, in, r.input);
    if (detail.empty() && target->toStdout) detail = temporaryOutputDetail(encoded.code, target->path);
    return {encoded, false, detail};
  }
  return tagAndDeliver(r, tagWriter, encoded, in, *target, windowsOutput, claim);
}

// The JSON line if asked, the failure's lines, and the exit code.
int endEncode(const EncodeRequest& r, const FileEnd& end, std::optional<double> seconds, double begin) {
  if (r.extras.json) {
    std::cout << jsonLine({r.input, r.output, seconds, now() - begin, end.outcome.code, end.outcome.message})
              << std::flush;
  }
  if (end.outcome.code == 0) return kExitSuccess;
  std::cerr << failureText(end);
  if (stopSignal() == SIGPIPE) std::cerr << "vek: standard output was closed before the whole MP3 was written\n";
  if (!end.own) {
    // For standard output the cause is in the detail: vek's own file failed.
    if (r.output != "-") std::cerr << outputCause(end.outcome.code, r.output);
    std::cerr << errorHint(end.outcome.code);
    if (r.output != "-") std::cerr << inUseHint(r.output, DoneBefore::Encode);
  } else {
    // vek's own step failed (a conversion, a copy): it may have run out of
    // descriptors as well.
    std::cerr << descriptorCause();
  }
  return kExitFailed;
}

}  // namespace

int runEncode(const EncodeRequest& r) {
  // Inputs of any kind, pipes, tags at encode time, --json: cli/encode/encode_flow.h.
  if (std::optional<int> refused = refusedEncodePaths(r)) return *refused;
  if (r.noClobber && r.output != "-" && skippedExisting("encode", r.output)) return kExitSuccess;
  EncodeSettings settings = withPossiblePriority(r.settings, std::cerr);
  // Progress stays on stderr; off a terminal, MP3 data or JSON on stdout
  // mean quiet.
  if ((r.output == "-" || r.extras.json) && !isatty(STDERR_FILENO)) settings.quiet = true;
  EncodeTagWriter tagWriter(r.extras);
  if (auto problem = tagWriter.check()) return usageError("encode", *problem);

  PrivateTempDir temp;
  const double begin = now();
  InputResult prepared = prepareInput(r.input, r.input, temp, "input");
  if (auto* failure = std::get_if<InputFailure>(&prepared)) {
    return endEncode(r, inputFailureEnd(*failure), std::nullopt, begin);
  }
  const PreparedInput& in = std::get<PreparedInput>(prepared);
  return endEncode(r, encodePrepared(r, settings, tagWriter, in, temp), in.seconds, begin);
}

}  // namespace vek::cli
