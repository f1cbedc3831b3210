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
// output); the steps around the encode are in cli/encode_flow.h. With --json
// one JSON line per finished file goes to stdout.
#include "cli/app/app.h"

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>

#include <vek/VekEncode.h>
#include <vek/environment.h>
#include <vek/messages.h>

#include "cli/app/batch.h"
#include "cli/app/command_line.h"
#include "cli/encode/encode_flow.h"
#include "cli/encode/encode_run.h"
#include "cli/encode/priority_check.h"
#include "cli/files/control_path.h"
#include "cli/files/output_claim.h"
#include "cli/files/private_temp.h"
#include "cli/input/audio_input.h"
#include "cli/input/wav_file.h"
#include "cli/io/shared_folder.h"
#include "cli/io/standard_output.h"
#include "cli/io/stop_signals.h"
#include "cli/report/encode_report.h"
#include "cli/report/error_report.h"
#include "cli/report/failure_causes.h"
#include "cli/split/info_frame_file.h"
#include "cli/split/segmented_encode.h"
#include "cli/tags/file_kind.h"
#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"
#include "cli/terminal/batch_view.h"
#include "cli/terminal/keyboard.h"
#include "cli/terminal/progress.h"
#include "vek_build_settings.h"

namespace vek::cli {

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int usageError(const std::string& command, const std::string& message) {
  std::cerr << "vek: " << message << "\nRun 'vek " << command << " --help' to see the options.\n";
  return kExitUsage;
}

int failed(int32_t number, const std::string& message) {
  std::cerr << errorLine(number, message) << errorHint(number);
  return kExitFailed;
}

// The Windows form of a path of vek's own (a temporary), or why there is none.
std::variant<std::string, PathRefusal> ownControlPath(const std::string& posix) {
  return toControlPath(posix, [](const std::string& p) { return vek::toWindowsPath(p); });
}

// How a run that vek was asked to stop ends (stop_signals.h): as a cancel.
JobOutcome userAbort() { return {kResultUserAbort, vek::resultMessage(kResultUserAbort)}; }

// The outcome of a step that ended well, unless vek was asked to stop
// meanwhile: then the steps after it are not taken.
JobOutcome unlessStopped(const JobOutcome& outcome) {
  return outcome.code == 0 && stopRequested() ? userAbort() : outcome;
}

// A tag command asked to stop before a write: the file keeps every write
// done so far (each is whole), and the rest is not made.
int tagCommandStopped() {
  const JobOutcome abort = userAbort();
  std::cerr << errorLine(abort.code, abort.message);
  return kExitFailed;
}

// A tag write's failure, with vek's line when another program writes the
// file or too few descriptors are free.
int tagWriteFailed(TagMethod method, int32_t code, const std::string& posix, DoneBefore done = DoneBefore::Nothing) {
  std::cerr << errorLine(code, tagResultMessage(method, code, posix)) << inUseHint(posix, done) << descriptorCause();
  return kExitFailed;
}

// A tag command refused before it read anything: the file is in use. The
// code is the command's own for a target it cannot open; the message is
// vek's, since nothing failed to open or read.
int tagFileInUse(TagMethod method, const std::string& posix, DoneBefore done = DoneBefore::Nothing) {
  const bool v1 = method == TagMethod::WriteV1 || method == TagMethod::RemoveV1;
  const int32_t code = v1 ? kV1CannotOpen : kV2TargetUnreadable;
  std::cerr << errorLine(code, "cannot open '" + posix + "' for writing: it is in use") << inUseLine(posix, done);
  return kExitFailed;
}

void warnAll(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << "vek: warning: " << warning << "\n";
}

// The Windows form of a path, or a refusal already printed (exit 2).
std::optional<std::string> windowsPath(const std::string& command, const std::string& posix) {
  auto result = toControlPath(posix, vek::toWindowsPath);
  if (auto* refusal = std::get_if<PathRefusal>(&result)) {
    usageError(command, refusal->message);
    return std::nullopt;
  }
  return std::get<std::string>(result);
}

// True when both paths name one existing file, however they are spelt (a
// link, "..", another letter case on a case-insensitive mount). The control
// makes the same comparison (of the paths it is given); vek makes it first on
// the paths as typed, since encoding a file onto itself would destroy it.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // The same resolution as the Windows form the control gets.
  return std::filesystem::equivalent(physicalPath(a), physicalPath(b), ec) && !ec;
}

// The control's own number and message for an output that is the input.
JobOutcome sameFileOutcome() { return {vek::resultNumber(kRefusedSameFile), vek::resultMessage(kRefusedSameFile)}; }

// The main loop of one command, with the keys and signals that steer it.
class Loop {
 public:
  Loop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~Loop() { g_main_loop_unref(loop_); }
  void run() { g_main_loop_run(loop_); }
  void quit() { g_main_loop_quit(loop_); }

 private:
  GMainLoop* loop_;
};

ProgressStyle styleFor(const EncodeSettings& s) {
  if (s.quiet) return ProgressStyle::Quiet;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// The encode itself: one control, its progress on stderr, the keys and
// signals that steer it. Paths are POSIX; `in` and `target` come from the
// steps around it (cli/encode_flow.h).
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
  if (r.showSegments) {
    std::cerr << "segments joined: " << job.segmentsJoined() << " " << job.whyOneJob() << "\n";
  }
  renderer.finish(outcome.code == 0, now());
  return outcome;
}

// What one finished file gives: stderr lines, and with --json its JSON line.
// A failure vek finds itself (`own`) has no "error N:" of the control's.
struct FileEnd {
  JobOutcome outcome;
  bool own = false;
  std::string detail;  // a line of vek's after the control's message
};

std::string failureText(const FileEnd& end) {
  std::string text = end.own ? "vek: " + end.outcome.message + "\n" : errorLine(end.outcome.code, end.outcome.message);
  if (!end.detail.empty()) text += "vek: " + end.detail + "\n";
  return text;
}

// The end of a file whose input could not be prepared: the number the engine
// gives an input it cannot take, or a cancel when a signal came.
FileEnd inputFailureEnd(const InputFailure& failure) {
  if (failure.interrupted) return {userAbort(), false, {}};
  return {{kResultInvalidWav, failure.message}, true, {}};
}

// After the engine refused a file (102), which header field it stumbled on;
// after the control could not open it (5, 103), why, where it can be seen.
std::string refusalDetail(const JobOutcome& o, const PreparedInput& input, const std::string& shown) {
  if (o.code == kRefusedInputInvalid || o.code == kResultInputOpenFailed) {
    const auto why = input.converted ? std::nullopt : inputCause(input.path);
    return why ? "cannot read '" + shown + "': " + *why : std::string();
  }
  if (o.code != kResultInvalidWav) return {};
  std::string why = engineRefusalDetail(input.path);
  return why.empty() ? std::string() : shown + ": " + why;
}

// An output that exists and is no file to write an MP3 into (a FIFO, a
// device): refused before anything is encoded, as such an input is, with the
// control's number for an output it cannot create and `step`, what the user
// can do instead.
std::optional<FileEnd> refusedOutputKind(const std::string& output, const std::string& step) {
  const auto why = outputKindCause(output);
  if (!why) return std::nullopt;
  return FileEnd{{kResultOutputCreateFailed, vek::resultMessage(kResultOutputCreateFailed)},
                 false,
                 "cannot write '" + output + "': " + *why + "; " + step};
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

int runEncode(const EncodeRequest& r) {
  // Inputs of any kind, pipes, tags at encode time, --json: cli/encode_flow.h.
  if (std::optional<int> refused = refusedEncodePaths(r)) return *refused;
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

// One batch on the main loop. The scheduler starts the files, each encodes
// as an EncodeRun, and each end is reported in the order the files end. The
// members stay put while the loop runs: the jobs and the scheduler call back
// into them.
class BatchRun {
 public:
  BatchRun(const BatchRequest& r, const std::vector<std::string>& outputs, std::vector<std::string> targets,
           EncodeTagWriter& tagWriter)
      : r_(r),
        outputs_(outputs),
        targets_(std::move(targets)),
        tagWriter_(tagWriter),
        count_(r.inputs.size()),
        onTerminal_(isatty(STDERR_FILENO)),
        human_(!r.settings.quiet && (!r.extras.json || onTerminal_)),
        prepared_(count_),
        settings_(withPossiblePriority(r.settings, std::cerr)),  // one warning for all
        begin_(now()),
        view_(openView()),
        scheduler_(count_, r.jobs, [this](std::size_t index) { startFile(index); }) {}
  BatchRun(const BatchRun&) = delete;  // the jobs and the scheduler hold `this`
  BatchRun& operator=(const BatchRun&) = delete;

  // Runs the batch to its end; the exit code.
  int run() {
    RawTerminal terminal(STDIN_FILENO);
    ControlKeys keys(terminal.active() ? STDIN_FILENO : -1, [this](KeyAction action) { onKey(action); });
    if (human_ && terminal.active()) {
      std::cerr << "Encoding " << count_ << " files, " << std::min<std::size_t>(r_.jobs, count_)
                << " at a time (space pauses, q cancels)\n";
    }
    scheduler_.begin();
    if (!scheduler_.done()) loop_.run();
    if (view_) view_->close();
    return finish();
  }

 private:
  // The terminal view, for a person at a terminal; its total time when every
  // input's length is known.
  std::optional<BatchView> openView() const {
    if (!human_ || !onTerminal_) return std::nullopt;
    std::optional<double> total = 0.0;
    for (const std::string& input : r_.inputs) {
      std::optional<double> seconds = audioSeconds(input);
      total = (total && seconds) ? std::optional<double>(*total + *seconds) : std::nullopt;
    }
    return std::optional<BatchView>(std::in_place, std::cerr, count_, total, begin_);
  }

  // The scheduler's turn for a file: its input prepared, then its encode.
  void startFile(std::size_t index) {
    startedAt_[index] = now();
    if (sameFile(r_.inputs[index], outputs_[index])) {
      endAtOnce(index, {sameFileOutcome(), false, {}});
      return;
    }
    if (auto refused = refusedOutputKind(outputs_[index], "move it away, or choose another output folder")) {
      endAtOnce(index, *refused);
      return;
    }
    InputResult in = prepareInput(r_.inputs[index], r_.inputs[index], temp_, "input" + std::to_string(index));
    if (auto* failure = std::get_if<InputFailure>(&in)) {
      if (failure->interrupted) cancelAll();
      endAtOnce(index, inputFailureEnd(*failure));
      return;
    }
    prepared_[index] = std::get<PreparedInput>(std::move(in));
    auto input = ownControlPath(prepared_[index].path);
    if (auto* refusal = std::get_if<PathRefusal>(&input)) {
      prepared_[index].temporary.reset();
      endAtOnce(index, {{kRefusedInputInvalid, refusal->message}, true, {}});
      return;
    }
    startEncode(index, std::get<std::string>(input));
  }

  void startEncode(std::size_t index, const std::string& windowsInput) {
    EncodeRun::ProgressFn progress;
    if (view_) {
      view_->started(index, r_.inputs[index], prepared_[index].seconds, now());
      progress = [this, index](int percent) { view_->progress(index, percent, now()); };
    }
    // Held from before the job creates the file to the tags (output_claim.h).
    auto claim = std::make_unique<OutputClaim>();
    if (std::string refusal = claim->claim(outputs_[index], outputs_[index]); !refusal.empty()) {
      prepared_[index].temporary.reset();
      endAtOnce(index, {{kResultOutputCreateFailed, refusal}, true, {}});
      return;
    }
    claims_[index] = std::move(claim);
    auto job = std::make_unique<EncodeRun>(windowsInput, targets_[index], settings_, progress,
                                           [this, index](const JobOutcome& o) { fileEncoded(index, o); });
    EncodeRun* raw = job.get();
    running_[index] = std::move(job);
    raw->start();
    if (paused_) raw->setPaused(true);
  }

  // A job's end, from the main loop: the Info frame first
  // (info_frame_file.h), then the tags.
  void fileEncoded(std::size_t index, const JobOutcome& ended) {
    const JobOutcome o =
        unlessStopped(finishEncodedFile(prepared_[index].path, outputs_[index], settings_, unlessStopped(ended)));
    FileEnd end{o, false, {}};
    if (o.code == 0) {
      std::vector<std::string> warnings;
      OutputClaim& claim = *claims_[index];
      JobOutcome tagged = tagWriter_.write(targets_[index], outputs_[index], prepared_[index].tags, warnings,
                                           [&claim] { return claim.follow(); });
      if (tagged.code != 0) end.outcome = tagged;
    } else {
      if (refusedBeforeWriting(o.code)) claims_[index]->undoCreation();
      end.detail = refusalDetail(o, prepared_[index], r_.inputs[index]);
    }
    claims_.erase(index);                // vek's last write into the file is done
    prepared_[index].temporary.reset();  // its converted copy goes now
    report(index, end);
    running_.erase(index);  // safe: this runs from the main loop
    scheduler_.finished(index, end.outcome);
    if (scheduler_.done()) loop_.quit();
  }

  // A file that ends before any job ran for it.
  void endAtOnce(std::size_t index, const FileEnd& end) {
    report(index, end);
    scheduler_.finished(index, end.outcome);
  }

  void report(std::size_t index, const FileEnd& end) {
    ++ended_;
    const JobOutcome& o = end.outcome;
    std::string tag = "[" + std::to_string(ended_) + "/" + std::to_string(count_) + "] " + r_.inputs[index];
    if (o.code == 0) {
      if (human_) show(index, tag + ": encoded in " + formatElapsed(now() - startedAt_[index]));
    } else {
      show(index, tag + ": " + failureLine(index, end));
    }
    if (r_.extras.json) {
      std::cout << jsonLine({r_.inputs[index], outputs_[index], prepared_[index].seconds, now() - startedAt_[index],
                             o.code, o.message})
                << std::flush;
    }
  }

  // A failed file's lines, without "vek: " and the last newline.
  std::string failureLine(std::size_t index, const FileEnd& end) {
    const int32_t code = end.outcome.code;
    std::string text = failureText(end);
    if (!end.own) text += outputCause(code, outputs_[index]);
    text.pop_back();  // its newline
    // Once: every file of the batch fails alike.
    if (!end.own && code == kErrorFolder && !hinted_) {
      text += "\n" + errorHint(code);
      text.pop_back();
      hinted_ = true;
    } else if (std::string descriptors = descriptorCause(); !descriptors.empty() && !hinted_) {
      text += "\n" + descriptors;
      text.pop_back();
      hinted_ = true;
    }
    return end.own ? text.substr(5) : text;
  }

  void show(std::size_t index, const std::string& line) {
    if (view_) {
      view_->finished(index, line, now());
    } else {
      std::cerr << line << "\n";
    }
  }

  void onKey(KeyAction action) {
    if (action == KeyAction::TogglePause) {
      togglePause();
    } else if (action == KeyAction::Cancel) {
      cancelAll();
    }
  }

  void togglePause() {
    paused_ = !paused_;
    for (auto& [index, job] : running_) job->setPaused(paused_);
    if (view_) {
      view_->setPaused(paused_, now());
    } else if (human_) {
      std::cerr << (paused_ ? "paused (space resumes)\n" : "resumed\n");
    }
  }

  void cancelAll() {
    scheduler_.stopStarting();
    for (auto& [index, job] : running_) job->cancel();
  }

  // The summary (on stdout, or on stderr beside JSON at a terminal) and the
  // exit code.
  int finish() {
    std::string summary = batchSummary(scheduler_, count_, now() - begin_);
    if (!r_.extras.json) {
      std::cout << summary << std::endl;
    } else if (onTerminal_ && !r_.settings.quiet) {
      std::cerr << summary << std::endl;
    }
    return scheduler_.succeeded() == count_ ? kExitSuccess : kExitFailed;
  }

  const BatchRequest& r_;
  const std::vector<std::string>& outputs_;  // POSIX, one per input
  const std::vector<std::string> targets_;   // their Windows forms
  EncodeTagWriter& tagWriter_;
  const std::size_t count_;
  const bool onTerminal_;
  const bool human_;  // lines for a person on stderr
  PrivateTempDir temp_;
  std::vector<PreparedInput> prepared_;
  const EncodeSettings settings_;
  Loop loop_;
  // Members go in the reverse of this order: the scheduler and the view
  // first, then the running jobs, and those before the loop, the prepared
  // inputs and their temporary folder; each output's claim outlives its job.
  std::map<std::size_t, std::unique_ptr<OutputClaim>> claims_;
  std::map<std::size_t, std::unique_ptr<EncodeRun>> running_;
  std::map<std::size_t, double> startedAt_;
  std::size_t ended_ = 0;
  bool paused_ = false;
  bool hinted_ = false;
  const double begin_;
  std::optional<BatchView> view_;
  BatchScheduler scheduler_;
};

// The Windows forms of the batch's outputs, after every path was checked;
// nullopt when one was refused (printed).
std::optional<std::vector<std::string>> batchTargets(const BatchRequest& r, const std::vector<std::string>& outputs) {
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) {
    if (!windowsPath("batch", r.inputs[i])) return std::nullopt;
    auto output = windowsPath("batch", outputs[i]);
    if (!output) return std::nullopt;
    targets.push_back(*output);
  }
  return targets;
}

int runBatch(const BatchRequest& r) {
  auto outputs = batchOutputs(r.inputs, r.outputDir);
  if (auto* problem = std::get_if<std::string>(&outputs)) return usageError("batch", *problem);
  const auto& outputPaths = std::get<std::vector<std::string>>(outputs);
  std::optional<std::vector<std::string>> targets = batchTargets(r, outputPaths);
  if (!targets) return kExitUsage;
  // Inputs of any kind, tags at encode time, --json and the terminal view:
  // cli/encode_flow.h, cli/batch_view.h.
  EncodeTagWriter tagWriter(r.extras);
  if (auto problem = tagWriter.check()) return usageError("batch", *problem);
  BatchRun batch(r, outputPaths, std::move(*targets), tagWriter);
  return batch.run();
}

// Collects the names of Generate_ID3v1Genre.
class GenreSink : public vek::VekEncodeEvents {
 public:
  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override {
    if (ClearFlag) {
      names.clear();
    } else {
      names.push_back(Genre);
    }
  }
  std::vector<std::string> names;
};

GenreTable readGenres(vek::VekEncode& control, GenreSink& sink) {
  control.Generate_ID3v1Genre();
  return GenreTable(sink.names);
}

template <typename Fields>
TagRead<Fields> asTagRead(vek::TagReading<Fields> reading) {
  return {reading.result, reading.fields.value_or(Fields{})};
}

TagRead<Id3v1Fields> readV1(vek::VekEncode& control, const std::string& windows) {
  return asTagRead(control.readId3v1Tag(windows));
}

TagRead<Id3v2Fields> readV2(vek::VekEncode& control, const std::string& windows) {
  return asTagRead(control.readId3v2Tag(windows));
}

// The ID3v2 fields as the UTF-8 code page reads them, where nothing is lost:
// under a single-byte page they show which fields the page cannot keep. The
// page is looked up at each conversion, so the same control and engine read
// in UTF-8 while the variable says so; nullopt when the read fails.
std::optional<Id3v2Fields> readV2Whole(vek::VekEncode& control, const std::string& windows) {
  const char* page = std::getenv("VEK_ANSI_CODEPAGE");
  const std::string saved = page != nullptr ? page : "";
  ::setenv("VEK_ANSI_CODEPAGE", "UTF-8", 1);
  TagRead<Id3v2Fields> read = readV2(control, windows);
  if (page != nullptr) {
    ::setenv("VEK_ANSI_CODEPAGE", saved.c_str(), 1);
  } else {
    ::unsetenv("VEK_ANSI_CODEPAGE");
  }
  if (read.code != 0) return std::nullopt;
  return read.fields;
}

// The fields a `tag set` starts from: those of the file, or the defaults of a
// file without that tag; nullopt when the read failed (printed).
template <typename Fields>
std::optional<Fields> currentFields(const TagRead<Fields>& read, TagMethod method, const std::string& posix) {
  if (read.code == 0) return read.fields;
  if (isNoTag(method, read.code)) return Fields{};
  failed(read.code, tagResultMessage(method, read.code, posix));
  return std::nullopt;
}

int runTagShow(const TagShowRequest& r) {
  auto file = windowsPath("tag show", r.file);
  if (!file) return kExitUsage;
  removeLeftoverTemporaries(r.file);
  GenreSink sink;
  vek::VekEncode control(&sink);
  TagSource source{[&] { return readV1(control, *file); }, [&] { return readV2(control, *file); },
                   [&] { return readGenres(control, sink); }};
  CommandOutput output = showTags(source, r.file, r.json);
  std::cout << output.out;
  std::cerr << output.err;
  return output.exitCode;
}

// A tag written into a WAV, AIFF, FLAC or Ogg file breaks that file's format
// for the programs that read it.
bool refusedContainer(const TagSetRequest& r) {
  if (r.force) return false;
  const std::optional<std::string> kind = otherContainer(r.file);
  if (!kind) return false;
  std::cerr << "vek: " << r.file << ": not an MP3 file (it begins as a " << *kind
            << " file, whose format a tag would break); give --force to write the tags anyway\n";
  return true;
}

// The ID3v1 number of --genre, when the ID3v1 tag is written; false when the
// name is none of the list (the usage error printed).
bool findV1Genre(const TagSetRequest& r, vek::VekEncode& control, GenreSink& sink, std::optional<int32_t>& genre) {
  if (!r.v1 || !r.edits.genre) return true;
  GenreTable genres = readGenres(control, sink);
  genre = genres.find(*r.edits.genre);
  if (genre) return true;
  usageError("tag set", "--genre '" + *r.edits.genre +
                            "' is not an ID3v1 genre name or number ('vek genres' "
                            "lists them); give --v2 to write it to the ID3v2 tag only");
  return false;
}

// The file's ID3v1 fields with the edits, and warnings for what the tag
// cannot hold; nullopt when the read failed (printed).
std::optional<Id3v1Fields> editedV1(const TagSetRequest& r, vek::VekEncode& control, const std::string& windows,
                                    std::optional<int32_t> genre) {
  auto current = currentFields(readV1(control, windows), TagMethod::ReadV1, r.file);
  if (!current) return std::nullopt;
  Id3v1Fields v1 = mergeV1(*current, r.edits, genre);
  warnAll(v1Truncations(v1));
  warnAll(v1Substitutions(v1));
  return v1;
}

// The file's ID3v2 fields with the edits, and warnings for what the code
// page loses; nullopt when the read failed (printed).
std::optional<Id3v2Fields> editedV2(const TagSetRequest& r, vek::VekEncode& control, const std::string& windows) {
  auto current = currentFields(readV2(control, windows), TagMethod::ReadV2, r.file);
  if (!current) return std::nullopt;
  Id3v2Fields v2 = mergeV2(*current, r.edits);
  if (!vek::codePageIsUtf8()) {
    if (auto whole = readV2Whole(control, windows)) warnAll(v2Losses(*whole, r.edits));
  }
  return v2;
}

// ID3v2 first: its write replaces the whole file or leaves it unchanged,
// and it may lengthen a file too short for an ID3v1 trailer.
int writeEditedTags(const TagSetRequest& r, vek::VekEncode& control, TagWriteSession& session,
                    const std::string& windows, const std::optional<Id3v1Fields>& v1,
                    const std::optional<Id3v2Fields>& v2) {
  if (stopRequested()) return tagCommandStopped();
  if (v2) {
    warnAll(inPlaceRewriteWarnings(r.file, true));
    int32_t code =
        control.Write_ID3_v2_tag(windows, v2->track, v2->title, v2->artist, v2->album, v2->year, v2->genre, v2->comment,
                                 v2->encodedBy, v2->url, v2->copyright, v2->originalArtist, v2->composer);
    if (code != 0) return tagWriteFailed(TagMethod::WriteV2, code, r.file);
    // The write put a new file under the name.
    if (v1 && !session.follow()) return tagFileInUse(TagMethod::WriteV1, r.file, DoneBefore::Id3v2Tag);
  }
  if (v1 && stopRequested()) return tagCommandStopped();
  if (v1) {
    if (id3v1WriteRewrites(r.file)) warnAll(inPlaceRewriteWarnings(r.file, false));
    int32_t code = control.Write_ID3_v1_tag(windows, v1->track, v1->title, v1->artist, v1->album, v1->year, v1->genre,
                                            v1->comment);
    if (code != 0)
      return tagWriteFailed(TagMethod::WriteV1, code, r.file, v2 ? DoneBefore::Id3v2Tag : DoneBefore::Nothing);
  }
  return kExitSuccess;
}

// A tag command's file reached through another user's symbolic link in a
// shared folder is not written (shared_folder.h); true when refused (printed).
bool refusedSharedLink(const std::string& posix) {
  const FollowedPath followed = followOwnLinks(physicalPath(posix), posix);
  if (followed.refusal.empty()) return false;
  std::cerr << "vek: " << followed.refusal << "\n";
  return true;
}

int runTagSet(const TagSetRequest& r) {
  auto file = windowsPath("tag set", r.file);
  if (!file) return kExitUsage;
  if (auto problem = unexpressibleEdit(r.edits)) return usageError("tag set", *problem);
  if (refusedSharedLink(r.file)) return kExitFailed;
  if (refusedContainer(r)) return kExitFailed;
  removeLeftoverTemporaries(r.file);
  // Held from the first read to the last write: see tag_write_guard.h.
  TagWriteSession session(r.file);
  if (!session.begin()) return tagFileInUse(r.v2 ? TagMethod::WriteV2 : TagMethod::WriteV1, r.file);
  GenreSink sink;
  vek::VekEncode control(&sink);
  std::optional<int32_t> genre;
  if (!findV1Genre(r, control, sink, genre)) return kExitUsage;

  // Read both first, so that a file that cannot be read is left as it was.
  std::optional<Id3v1Fields> v1;
  std::optional<Id3v2Fields> v2;
  if (r.v1) {
    v1 = editedV1(r, control, *file, genre);
    if (!v1) return kExitFailed;
  }
  if (r.v2) {
    v2 = editedV2(r, control, *file);
    if (!v2) return kExitFailed;
  }
  return writeEditedTags(r, control, session, *file, v1, v2);
}

int runTagRemove(const TagRemoveRequest& r) {
  auto file = windowsPath("tag remove", r.file);
  if (!file) return kExitUsage;
  if (refusedSharedLink(r.file)) return kExitFailed;
  removeLeftoverTemporaries(r.file);
  TagWriteSession session(r.file);
  if (!session.begin()) return tagFileInUse(r.v2 ? TagMethod::RemoveV2 : TagMethod::RemoveV1, r.file);
  vek::VekEncode control;
  if (stopRequested()) return tagCommandStopped();
  if (r.v2) {
    if (startsWithId3v2(r.file)) warnAll(inPlaceRewriteWarnings(r.file, true));
    int32_t code = control.Remove_ID3V2_tag(*file);
    if (code != 0) return tagWriteFailed(TagMethod::RemoveV2, code, r.file);
    if (r.v1 && !session.follow()) return tagFileInUse(TagMethod::RemoveV1, r.file, DoneBefore::Id3v2Tag);
  }
  if (r.v1 && stopRequested()) return tagCommandStopped();
  if (r.v1) {
    int32_t code = control.Remove_ID3V1_tag(*file);
    if (code != 0 && !isNoTag(TagMethod::RemoveV1, code)) {
      return tagWriteFailed(TagMethod::RemoveV1, code, r.file, r.v2 ? DoneBefore::Id3v2Tag : DoneBefore::Nothing);
    }
  }
  return kExitSuccess;
}

int runGenres() {
  GenreSink sink;
  vek::VekEncode control(&sink);
  GenreTable genres = readGenres(control, sink);
  for (std::size_t i = 0; i < genres.names().size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu", i);
    std::cout << number << " " << genres.names()[i] << "\n";
  }
  return kExitSuccess;
}

// True when GTK can open a display. A variable that names a display is not
// enough: the server may be gone or refuse us, and the control's About then
// returns at once without a box.
bool haveDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;
  return gtk_init_check(nullptr, nullptr);
}

// A stop while the About box is open closes it, as its Close button does
// (the box runs the default main context while it is shown).
gboolean closeWindowsOnStop(gint, GIOCondition, gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) gtk_window_close(GTK_WINDOW(w->data));
  g_list_free(windows);
  return G_SOURCE_CONTINUE;  // until the box is gone
}

int runAbout(const AboutRequest& r) {
  if (!r.text && haveDisplay()) {
    vek::VekEncode control;
    const int stop = stopDescriptor();
    const unsigned stopWatch = stop >= 0 ? g_unix_fd_add(stop, G_IO_IN, &closeWindowsOnStop, nullptr) : 0;
    control.About();
    if (stopWatch != 0) g_source_remove(stopWatch);
    return kExitSuccess;
  }
  // The box's text ends in CR LF, as the box shows it; a terminal's lines end
  // in LF.
  const std::string about = vek::aboutText();
  std::string_view text = about;
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  std::cout << vek::controlTitle() << "\n"
            << vek::settings::kVendorName << "\n"
            << vek::settings::kVendorUrl << "\n"
            << vek::settings::kSupportAddress << "\n\n"
            << text << "\n\n"
            << vek::settings::kRightsNotice << "\n";
  return kExitSuccess;
}

int runExample(const ExampleRequest& r) {
  std::string problem = writeExampleWav(r.output, r.seconds);
  if (!problem.empty()) {
    std::cerr << "vek: " << problem << "\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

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
