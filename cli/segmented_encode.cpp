// See segmented_encode.h.
#include "cli/segmented_encode.h"

#include <glib.h>

#include <cmath>

#include <vek/VekEncode.h>

#include <vek/messages.h>
#include "cli/stream_join.h"

namespace vek::cli {

namespace {

// Encodes one input either as several segments at once or as a single job. start tries the
// segments and falls back to one job when the input cannot be split; the callbacks of the segments
// feed a common progress figure, and the last one to end triggers the join. If the join shows that
// the plan did not hold, the whole file is encoded again as one job. Pause, cancel and the highest
// progress reported are kept here, so they carry over from one way to the other.
constexpr int32_t kUserAbort = kResultUserAbort;

constexpr int32_t kWriteError = kResultOutputWriteFailed;

JobOutcome controlOutcome(int32_t code) { return {vek::resultNumber(code), vek::resultMessage(code)}; }

}  // namespace

SegmentedEncode::SegmentedEncode(EncodePaths paths, EncodeSettings settings, SplitSettings split, ProgressFn onProgress,
                                 EndFn onEnd)
    : paths_(std::move(paths)),
      settings_(std::move(settings)),
      split_(split),
      onProgress_(std::move(onProgress)),
      onEnd_(std::move(onEnd)) {}

// Jobs go first: a control being destroyed cancels its encode, and the
// folder may only go once no encode uses its files.
SegmentedEncode::~SegmentedEncode() {
  jobs_.clear();
  single_.reset();
  folder_.clear();
}

void SegmentedEncode::start() {
  if (split_.jobs > 1 && startSegments()) return;
  startSingle();
}

void SegmentedEncode::startSingle() {
  // The segments go before the single run starts, because segment 0 writes to the same output
  // file.
  jobs_.clear();
  folder_.clear();
  single_ = std::make_unique<EncodeRun>(
      paths_.inputWindows, paths_.outputWindows, settings_,
      [this](int percent) {
        if (onProgress_ && percent > reported_) onProgress_(reported_ = percent);
      },
      [this](const JobOutcome& o) { onEnd_(o); });
  single_->start();
  // A pause asked for before this run existed still applies to it.
  if (paused_) single_->setPaused(true);
}

bool SegmentedEncode::startSegments() {
  source_ = locateSplittableSamples(paths_.inputPosix);
  if (!source_) return false;
  shape_ = predictShape(source_->sampleRate, settings_.bitrate, settings_.vbr);
  const auto minShare = static_cast<uint64_t>(std::llround(split_.minShareSeconds * source_->sampleRate));
  const auto stagger = static_cast<uint64_t>(kStartStaggerSeconds * source_->sampleRate);
  plan_ = planSegments(source_->sampleFrames, shape_, split_.jobs, minShare, stagger);
  if (plan_.size() <= 1 || !folder_.make().empty()) return false;

  // Sized before the first job starts, since the callbacks index both by segment.
  outcomes_.assign(plan_.size(), std::nullopt);
  percents_.assign(plan_.size(), 0);
  // Each segment starts as soon as its file is written, while the next is.
  for (size_t i = 0; i < plan_.size(); ++i) {
    const std::string wav = folder_.file("segment-" + std::to_string(i) + ".wav");
    const Segment& s = plan_[i];
    // Segment 0 encodes straight into the real output; the others write into the temporary folder.
    segmentOutputs_.push_back(i == 0 ? paths_.outputPosix : folder_.file("segment-" + std::to_string(i) + ".mp3"));
    const std::string input = vek::toWindowsPath(wav).value_or("");
    const std::string output = i == 0 ? paths_.outputWindows : vek::toWindowsPath(segmentOutputs_[i]).value_or("");
    if (input.empty() || output.empty() ||
        !writeSegmentWav(paths_.inputPosix, *source_, s.sampleBegin, s.sampleEnd - s.sampleBegin, wav).empty()) {
      // The temporary folder refuses: one job, which reports its own failures.
      for (auto& job : jobs_) job->cancel();
      jobs_.clear();
      segmentOutputs_.clear();
      return false;
    }
    jobs_.push_back(std::make_unique<EncodeRun>(
        input, output, settings_, [this, i](int percent) { segmentProgress(i, percent); },
        [this, i](const JobOutcome& o) { segmentEnded(i, o); }));
    ++running_;
    jobs_.back()->start();
    if (paused_) jobs_.back()->setPaused(true);
  }
  return true;
}

void SegmentedEncode::setPaused(bool paused) {
  paused_ = paused;
  if (single_) single_->setPaused(paused);
  for (auto& job : jobs_) job->setPaused(paused);
}

void SegmentedEncode::cancel() {
  // Tells the user's cancel from the ones made here after a failure or a wrong shape, which end
  // the jobs in the same way.
  cancelled_ = true;
  if (single_) single_->cancel();
  for (auto& job : jobs_) job->cancel();
}

void SegmentedEncode::checkShapeEarly() {
  if (shapeChecked_) return;
  auto agrees = streamHasShape(segmentOutputs_[0], shape_, settings_.vbr);
  // No answer yet: the next progress call asks again.
  if (!agrees) return;
  shapeChecked_ = true;
  if (!*agrees) {
    // libmp3lame chose another rate: the plan does not hold. Stop the
    // segments now; the file is encoded as one job when they have ended.
    shapeWrong_ = true;
    for (auto& job : jobs_) job->cancel();
  }
}

void SegmentedEncode::segmentProgress(size_t index, int percent) {
  checkShapeEarly();
  percents_[index] = percent;
  uint64_t total = 0, done = 0;
  for (size_t i = 0; i < plan_.size(); ++i) {
    const uint64_t length = plan_[i].sampleEnd - plan_[i].sampleBegin;
    total += length;
    // Weighted by length: segments of 300 and 100 samples at 50 and 10 percent give 16000 / 400 =
    // 40.
    done += length * static_cast<uint64_t>(percents_[i]);
  }
  const int whole = total == 0 ? 0 : static_cast<int>(done / total);
  if (onProgress_ && whole > reported_) onProgress_(reported_ = whole);
}

void SegmentedEncode::segmentEnded(size_t index, const JobOutcome& outcome) {
  outcomes_[index] = outcome;
  // Not 100, as the join is still to come.
  percents_[index] = 99;
  // An abort is not a failure, since a wrong shape cancels the jobs too and must still lead to the
  // single run. The first real failure is kept and stops the rest.
  if (outcome.code != 0 && outcome.code != kUserAbort && !failure_) {
    failure_ = outcome;
    for (auto& job : jobs_) job->cancel();
  }
  if (--running_ == 0) finishSegments();
}

void SegmentedEncode::finishSegments() {
  // Every encode has ended; what remains is reading their files.
  if (failure_) {
    JobOutcome failure = *failure_;
    folder_.clear();
    onEnd_(failure);
    return;
  }
  std::vector<SegmentStream> streams;
  for (size_t i = 0; i < plan_.size(); ++i) {
    streams.push_back({segmentOutputs_[i], outcomes_[i] && outcomes_[i]->code == 0});
  }
  if (!shapeWrong_) {
    JoinOutcome joined = joinSegments(plan_, shape_, streams, settings_.vbr);
    if (!joined.error.empty()) {
      folder_.clear();
      onEnd_(controlOutcome(kWriteError));
      return;
    }
    shapeWrong_ = !joined.shapeAgrees;
    // After a cancel, differing seams are no reason to start over; the outcome is then the abort.
    if (joined.shapeAgrees && (joined.seamsAgree || cancelled_)) {
      joined_ = plan_.size();
      folder_.clear();
      onEnd_(cancelled_ ? controlOutcome(kUserAbort) : JobOutcome{0, outcomes_[0]->message});
      return;
    }
  }
  // Reached with a wrong shape: a cancelled encode must not begin again as one job.
  if (cancelled_) {
    folder_.clear();
    onEnd_(controlOutcome(kUserAbort));
    return;
  }
  // The plan did not hold: the whole file as one job, from the start.
  whyOneJob_ = shapeWrong_ ? "libmp3lame chose another sample rate or bit rate" : "the frames at a seam differ";
  // Lets the single run report from 0 again; otherwise its progress would stay silent until it
  // passed what the segments had reached.
  reported_ = -1;
  startSingle();
}

}  // namespace vek::cli
