// See segmented_encode.h.
#include "cli/split/segmented_encode.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <vek/VekEncode.h>

#include <vek/messages.h>
#include "cli/io/stop_signals.h"
#include "cli/split/stream_join.h"

namespace vek::cli {

namespace {

constexpr int32_t kUserAbort = kResultUserAbort;

constexpr int32_t kWriteError = kResultOutputWriteFailed;

// A decoder needs two frames to play any of a stream.
constexpr uint64_t kPlayableFrames = 2;

JobOutcome controlOutcome(int32_t code) { return {vek::resultNumber(code), vek::resultMessage(code)}; }

}  // namespace

SegmentedEncode::SegmentedEncode(EncodePaths paths, OutputClaim& output, EncodeSettings settings, SplitSettings split,
                                 ProgressFn onProgress, EndFn onEnd)
    : paths_(std::move(paths)),
      settings_(std::move(settings)),
      split_(split),
      onProgress_(std::move(onProgress)),
      onEnd_(std::move(onEnd)),
      output_(output) {}

// Jobs go first: a control being destroyed cancels its encode, and the
// folder may only go once no encode uses its files.
SegmentedEncode::~SegmentedEncode() {
  join_.reset();
  jobs_.clear();
  single_.reset();
  folder_.clear();
  if (inputFd_ >= 0) close(inputFd_);
}

void SegmentedEncode::start() {
  if (split_.jobs > 1 && !settings_.hasLameSettings() && startSegments()) return;
  startSingle();
}

void SegmentedEncode::startSingle() {
  join_.reset();
  joinOutput_ = vek::SharedFile();
  jobs_.clear();
  folder_.clear();
  single_ = std::make_unique<EncodeRun>(
      paths_.inputWindows, paths_.outputWindows, settings_,
      [this](int percent) {
        if (onProgress_ && percent > reported_) onProgress_(reported_ = percent);
      },
      [this](const JobOutcome& o) { onEnd_(o); });
  single_->start();
  if (paused_) single_->setPaused(true);
}

bool SegmentedEncode::startSegments() {
  // One open of the input for every worker: they all copy the file that
  // was measured, whatever its name means by then.
  inputFd_ = open(paths_.inputPosix.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (inputFd_ < 0) {
    whyOneJob_ = "the input cannot be opened for the segments";
    return false;
  }
  source_ = locateSplittableSamples(inputFd_);
  if (!source_) return false;
  shape_ = predictShape(source_->sampleRate, settings_.bitrate, settings_.vbr);
  const auto minShare = static_cast<uint64_t>(std::llround(split_.minShareSeconds * source_->sampleRate));
  plan_ = planSegments(source_->sampleFrames, shape_, split_.jobs, minShare);
  if (plan_.size() <= 1) return false;
  if (const std::string why = folder_.make(); !why.empty()) {
    whyOneJob_ = "no private folder for the segments (" + why + ")";
    return false;
  }

  ends_.assign(plan_.size(), std::nullopt);
  percents_.assign(plan_.size(), 0);
  segmentOutputs_.assign(plan_.size(), std::string());
  // The closing segment first (jobs_.front()): its end is seen on its
  // control's first tick, 250 ms after its start, and the join waits for it.
  for (size_t k = 0; k < plan_.size(); ++k) {
    const size_t i = k == 0 ? plan_.size() - 1 : k - 1;
    const Segment& s = plan_[i];
    SegmentJob job;
    job.source = *source_;
    job.firstSample = s.sampleBegin;
    job.sampleCount = s.sampleEnd - s.sampleBegin;
    job.wavPath = folder_.file(segmentName(i, ".wav"));
    job.wavWindows = vek::toWindowsPath(job.wavPath).value_or("");
    job.outputPath = s.last ? paths_.outputPosix : folder_.file(segmentName(i, ".mp3"));
    job.outputWindows = s.last ? paths_.outputWindows : vek::toWindowsPath(job.outputPath).value_or("");
    job.settings = settings_;
    job.cutAfterFrames = s.framesNeeded();
    job.paused = paused_;
    segmentOutputs_[i] = job.outputPath;
    if (job.wavWindows.empty() || job.outputWindows.empty()) {
      whyOneJob_ = "a segment's file has no name the control takes";
      return stopSegments(), false;
    }
    jobs_.push_back(std::make_unique<SegmentProcess>(
        std::move(job), [this, i](int percent) { segmentProgress(i, percent); },
        [this, i](const SegmentEnd& end) { segmentEnded(i, end); }));
    if (const std::string why = jobs_.back()->start(inputFd_); !why.empty()) {
      whyOneJob_ = why;
      return stopSegments(), false;
    }
    ++running_;
  }
  return true;
}

// The segments could not all start: one job, which reports its own failures.
void SegmentedEncode::stopSegments() {
  jobs_.clear();  // kills and waits for the workers started
  segmentOutputs_.clear();
  running_ = 0;
}

void SegmentedEncode::setPaused(bool paused) {
  paused_ = paused;
  if (single_) single_->setPaused(paused);
  for (auto& job : jobs_) job->setPaused(paused);
}

void SegmentedEncode::cancel() {
  cancelled_ = true;
  if (single_) single_->cancel();
  for (auto& job : jobs_) job->cancel();
}

void SegmentedEncode::checkShapeEarly() {
  if (shapeChecked_) return;
  auto agrees = streamHasShape(segmentOutputs_.front(), shape_, settings_.vbr);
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
    done += length * static_cast<uint64_t>(percents_[i]);
  }
  const int whole = total == 0 ? 0 : static_cast<int>(done / total);
  if (onProgress_ && whole > reported_) onProgress_(reported_ = whole);
}

void SegmentedEncode::segmentEnded(size_t index, const SegmentEnd& end) {
  // A signal to the whole process group may end a worker before it has set
  // it aside (just started): with vek itself asked to stop, that end is
  // part of the cancel, not a segment's failure.
  if (stopRequested() && !cancelled_) cancel();
  ends_[index] = end;
  percents_[index] = 100;
  // Its worker is gone: its samples are not needed any more, and removing
  // a hundred megabytes at the very end would keep vek waiting.
  folder_.remove(segmentName(index, ".wav"));
  const int32_t code = end.outcome.code;
  if (end.refused && !refused_) {
    refused_ = true;
    whyOneJob_ = "a segment's WAV file could not be written (" + end.outcome.message + ")";
    for (auto& job : jobs_) job->cancel();
  } else if (!end.refused && code != 0 && code != kUserAbort && !failure_ && !stopRequested()) {
    failure_ = end.outcome;
    whyOneJob_ = "segment " + std::to_string(index) + " failed";
    for (auto& job : jobs_) job->cancel();
  }
  joinWhatIsDone();
  if (--running_ == 0) finishSegments();
}

SegmentStream SegmentedEncode::streamOf(size_t index) const {
  const auto& end = ends_[index];
  return {segmentOutputs_[index], end && !end->refused && (end->cut || end->outcome.code == 0)};
}

std::vector<SegmentStream> SegmentedEncode::streams() const {
  std::vector<SegmentStream> all;
  for (size_t i = 0; i < plan_.size(); ++i) all.push_back(streamOf(i));
  return all;
}

// While the others still encode, the shares done so far go into the output:
// once the closing segment's encode is done with it, and then each segment
// whose predecessors are in. At the end only what is left remains to join.
void SegmentedEncode::joinWhatIsDone() {
  if (failure_ || refused_ || cancelled_ || shapeWrong_) return;
  if (!join_) {
    if (!ends_.back() || !streamOf(plan_.size() - 1).complete) return;
    beginJoin(streams());
  }
  for (size_t i = join_->added(); i + 1 < plan_.size() && streamOf(i).complete; ++i) {
    join_->add(i, streamOf(i));
    if (join_->added() > i) folder_.remove(segmentName(i, ".mp3"));
  }
}

// The join starts on the output that vek holds (a failure there is
// reported when it finishes).
void SegmentedEncode::beginJoin(const std::vector<SegmentStream>& all) {
  std::optional<uint64_t> infoSamples;
  if (settings_.infoFrame) infoSamples = source_->sampleFrames;
  join_ = std::make_unique<StreamJoin>(plan_, shape_, settings_.vbr, infoSamples);
  joinOutput_ = output_.openForWriting();
  join_->begin(joinOutput_, all);
}

std::string SegmentedEncode::segmentName(size_t index, const std::string& extension) {
  return "segment-" + std::to_string(index) + extension;
}

// A cancelled split that kept fewer frames than a decoder can play (or
// whose join failed): the output keeps none of them, and goes when vek made
// it for this run. Every worker has ended, and the join has closed the file.
void SegmentedEncode::dropOutput() {
  vek::SharedFile out = output_.openForWriting();
  if (out.isOpen()) {
    out.truncate(0);
    out.close();
  }
  output_.undoCreation();
}

void SegmentedEncode::finishSegments() {
  // Every encode has ended; what remains is reading their files.
  if (failure_) {
    join_.reset();
    joinOutput_ = vek::SharedFile();
    JobOutcome failure = *failure_;
    folder_.clear();
    onEnd_(failure);
    return;
  }
  if (refused_ && !cancelled_) {
    // A WAV file of a segment could not be written (the temporary folder
    // is full, say): one job, which needs no room there.
    reported_ = -1;
    startSingle();
    return;
  }
  const std::vector<SegmentStream> all = streams();
  if (shapeWrong_ && cancelled_) {
    // Nothing was joined: the output holds the closing segment's frames.
    join_.reset();
    joinOutput_ = vek::SharedFile();
    dropOutput();
  }
  if (!shapeWrong_) {
    if (!join_) beginJoin(all);
    // The Info frame of a CBR output stays for a whole stream only (a
    // cancelled one gets none, as one job's does not).
    const bool whole = !cancelled_ && std::all_of(all.begin(), all.end(), [](auto& s) { return s.complete; });
    JoinOutcome joined = join_->finish(all, whole);
    join_.reset();
    joinOutput_ = vek::SharedFile();
    if (cancelled_ && (!joined.error.empty() || joined.frames < kPlayableFrames)) dropOutput();
    if (!joined.error.empty()) {
      whyOneJob_ = joined.error;
      folder_.clear();
      onEnd_(controlOutcome(cancelled_ ? kUserAbort : kWriteError));
      return;
    }
    shapeWrong_ = !joined.shapeAgrees;
    if (joined.shapeAgrees && (joined.seamsAgree || cancelled_)) {
      joined_ = plan_.size();
      folder_.clear();
      onEnd_(cancelled_ ? controlOutcome(kUserAbort) : JobOutcome{0, ends_.back()->outcome.message});
      return;
    }
  }
  if (cancelled_) {
    folder_.clear();
    onEnd_(controlOutcome(kUserAbort));
    return;
  }
  // The plan did not hold: the whole file as one job, from the start.
  whyOneJob_ = shapeWrong_ ? "libmp3lame chose another sample rate or bit rate" : "the frames at a seam differ";
  reported_ = -1;
  startSingle();
}

}  // namespace vek::cli
