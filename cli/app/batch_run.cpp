// One `vek batch` on the main loop.
#include "cli/app/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/app/batch.h"
#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/encode_steps.h"
#include "cli/core/encode_settings.h"
#include "cli/core/exit_codes.h"
#include "cli/core/job_outcome.h"
#include "cli/encode/encode_flow.h"
#include "cli/encode/encode_run.h"
#include "cli/encode/priority_check.h"
#include "cli/files/control_path.h"
#include "cli/files/output_claim.h"
#include "cli/files/private_temp.h"
#include "cli/input/audio_input.h"
#include "cli/report/encode_report.h"
#include "cli/report/error_report.h"
#include "cli/report/failure_causes.h"
#include "cli/split/info_frame_file.h"
#include "cli/terminal/batch_view.h"
#include "cli/terminal/keyboard.h"
#include "cli/terminal/progress.h"

namespace vek::cli {

// Members are initialised in the order the header declares them, and this order matters:
// openView() reads r_, count_, onTerminal_, human_ and begin_, so these must come before view_.
// The request and the outputs are held by reference and must outlive this object.
BatchRun::BatchRun(const BatchRequest& r, const std::vector<std::string>& outputs, std::vector<std::string> targets,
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

int BatchRun::run() {
  RawTerminal terminal(STDIN_FILENO);
  // Declared after the terminal, so the key handler is destroyed before it. Without an active
  // terminal no descriptor is handed over.
  ControlKeys keys(terminal.active() ? STDIN_FILENO : -1, [this](KeyAction action) { onKey(action); });
  if (human_ && terminal.active()) {
    std::cerr << "Encoding " << count_ << " files, " << std::min<std::size_t>(r_.jobs, count_)
              << " at a time (space pauses, q cancels)\n";
  }
  scheduler_.begin();
  // Only fileEncoded() quits the loop. If every file already ended through endAtOnce() during
  // begin(), nothing would be left to quit it, so it must not be entered.
  if (!scheduler_.done()) loop_.run();
  if (view_) view_->close();
  return finish();
}

// An empty result means no view, and the other methods test view_ before using it. One input of
// unknown length empties the total for good: 60 s and 30 s make 90, then an unknown one leaves
// none, whatever follows.
std::optional<BatchView> BatchRun::openView() const {
  if (!human_ || !onTerminal_) return std::nullopt;
  std::optional<double> total = 0.0;
  for (const std::string& input : r_.inputs) {
    std::optional<double> seconds = audioSeconds(input);
    total = (total && seconds) ? std::optional<double>(*total + *seconds) : std::nullopt;
  }
  return std::optional<BatchView>(std::in_place, std::cerr, count_, total, begin_);
}

// The start time is set before any check, because report() subtracts it even for a file that ends
// at once. The output is checked before the input, so a refused output costs no conversion.
void BatchRun::startFile(std::size_t index) {
  startedAt_[index] = now();
  if (sameFile(r_.inputs[index], outputs_[index])) {
    endAtOnce(index, {sameFileOutcome(), false, {}});
    return;
  }
  if (auto refused = refusedOutputKind(outputs_[index], "move it away, or choose another output folder")) {
    endAtOnce(index, *refused);
    return;
  }
  // The index keeps the names apart in the one temporary folder all files share: the fourth file
  // gets "input3".
  InputResult in = prepareInput(r_.inputs[index], r_.inputs[index], temp_, "input" + std::to_string(index));
  if (auto* failure = std::get_if<InputFailure>(&in)) {
    // Starting is stopped before this file's end reaches the scheduler, so finished() already
    // finds the batch cancelled.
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

void BatchRun::startEncode(std::size_t index, const std::string& windowsInput) {
  EncodeRun::ProgressFn progress;
  // Without a view the progress function stays empty.
  if (view_) {
    view_->started(index, r_.inputs[index], prepared_[index].seconds, now());
    progress = [this, index](int percent) { view_->progress(index, percent, now()); };
  }
  // Held from before the job creates the file to the tags (output_claim.h).
  auto claim = std::make_unique<OutputClaim>();
  // On a refusal no job is made; the claim dies with this scope and the temporary input is
  // released now rather than at the end of the batch.
  if (std::string refusal = claim->claim(outputs_[index], outputs_[index]); !refusal.empty()) {
    prepared_[index].temporary.reset();
    endAtOnce(index, {{kResultOutputCreateFailed, refusal}, true, {}});
    return;
  }
  claims_[index] = std::move(claim);
  auto job = std::make_unique<EncodeRun>(windowsInput, targets_[index], settings_, progress,
                                         [this, index](const JobOutcome& o) { fileEncoded(index, o); });
  EncodeRun* raw = job.get();
  // The job is in the map before it starts, so a pause or cancel can find it. The raw pointer
  // stays good because only the ownership moved.
  running_[index] = std::move(job);
  raw->start();
  // togglePause() reaches only the jobs running at that moment, so one started during a pause has
  // to be paused here.
  if (paused_) raw->setPaused(true);
}

// The order is fixed: finish the file, write the tags, release the claim and the temporary input,
// report, and only then drop the job and tell the scheduler. The outcome is copied at the top, so
// it is still good once the job that delivered it is gone.
void BatchRun::fileEncoded(std::size_t index, const JobOutcome& ended) {
  const JobOutcome o =
      unlessStopped(finishEncodedFile(prepared_[index].path, outputs_[index], settings_, unlessStopped(ended)));
  FileEnd end{o, false, {}};
  if (o.code == 0) {
    std::vector<std::string> warnings;
    OutputClaim& claim = *claims_[index];
    JobOutcome tagged = tagWriter_.write(targets_[index], outputs_[index], prepared_[index].tags, warnings,
                                         [&claim] { return claim.follow(); });
    // A failed tag write replaces the good outcome, so the file counts as failed although it was
    // encoded.
    if (tagged.code != 0) end.outcome = tagged;
  } else {
    // This needs the claim, so it must come before the erase below.
    if (refusedBeforeWriting(o.code)) claims_[index]->undoCreation();
    end.detail = refusalDetail(o, prepared_[index], r_.inputs[index]);
  }
  claims_.erase(index);                // vek's last write into the file is done
  prepared_[index].temporary.reset();  // its converted copy goes now
  report(index, end);
  running_.erase(index);  // safe: this runs from the main loop
  scheduler_.finished(index, end.outcome);
  // Asked after finished(), so the answer takes this file's end into account.
  if (scheduler_.done()) loop_.quit();
}

// Unlike fileEncoded() this does not quit the loop; run() and fileEncoded() ask the scheduler
// themselves whether all is done.
void BatchRun::endAtOnce(std::size_t index, const FileEnd& end) {
  report(index, end);
  scheduler_.finished(index, end.outcome);
}

void BatchRun::report(std::size_t index, const FileEnd& end) {
  // Counts ends, not inputs: "[3/10]" is the third file to end, whichever input that was.
  ++ended_;
  const JobOutcome& o = end.outcome;
  std::string tag = "[" + std::to_string(ended_) + "/" + std::to_string(count_) + "] " + r_.inputs[index];
  if (o.code == 0) {
    // Quiet runs drop this line but still get the failure lines. A view exists only when human_ is
    // set, so it hears of every file that ends.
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

// The text must end in a newline each time pop_back() is called, since that removes the last
// character unseen. Both hints share hinted_, so a batch prints at most one of them.
std::string BatchRun::failureLine(std::size_t index, const FileEnd& end) {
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
  // Five is the length of "vek: "; only the text of an end marked as own is cut.
  return end.own ? text.substr(5) : text;
}

void BatchRun::show(std::size_t index, const std::string& line) {
  if (view_) {
    view_->finished(index, line, now());
  } else {
    std::cerr << line << "\n";
  }
}

void BatchRun::onKey(KeyAction action) {
  if (action == KeyAction::TogglePause) {
    togglePause();
  } else if (action == KeyAction::Cancel) {
    cancelAll();
  }
}

void BatchRun::togglePause() {
  paused_ = !paused_;
  // The jobs running now are told here; later ones read paused_ in startEncode().
  for (auto& [index, job] : running_) job->setPaused(paused_);
  if (view_) {
    view_->setPaused(paused_, now());
  } else if (human_) {
    std::cerr << (paused_ ? "paused (space resumes)\n" : "resumed\n");
  }
}

void BatchRun::cancelAll() {
  scheduler_.stopStarting();
  // The jobs stay in the map until their ends arrive. cancel() must not deliver an end from inside
  // this loop, because fileEncoded() erases from the same map.
  for (auto& [index, job] : running_) job->cancel();
}

int BatchRun::finish() {
  std::string summary = batchSummary(scheduler_, count_, now() - begin_);
  // Beside JSON, stdout carries nothing but the JSON lines, so that a program can read it line by
  // line.
  if (!r_.extras.json) {
    std::cout << summary << std::endl;
  } else if (onTerminal_ && !r_.settings.quiet) {
    std::cerr << summary << std::endl;
  }
  // Every file has to succeed: 9 of 10 gives the failure code, and so does a batch cancelled
  // before some files were started.
  return scheduler_.succeeded() == count_ ? kExitSuccess : kExitFailed;
}

}  // namespace vek::cli
