// One segment of a split encode, run by a vek worker process of its own
// (segment_job.h says what the two say to each other). The parent's side:
// starts the worker, steers it and hears from it on the main loop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "cli/core/job_outcome.h"
#include "cli/split/segment_job.h"

namespace vek::cli {

struct SegmentEnd {
  // What the worker reported: the control's end, or 0 with `cut` when it
  // stopped the encode once its file held the frames asked for. A worker
  // that could not write its WAV file is `refused`; one that ended without a
  // report (a crash) gives 255 and what ended it.
  JobOutcome outcome;
  bool cut = false;
  bool refused = false;
};

class SegmentProcess {
 public:
  using ProgressFn = std::function<void(int percent)>;
  using EndFn = std::function<void(const SegmentEnd&)>;

  // `onEnd` runs once, from the main loop, after the worker has ended; it
  // may destroy this object.
  SegmentProcess(SegmentJob job, ProgressFn onProgress, EndFn onEnd);
  // A worker still running is killed and waited for.
  ~SegmentProcess();
  SegmentProcess(const SegmentProcess&) = delete;
  SegmentProcess& operator=(const SegmentProcess&) = delete;

  // Starts the worker with the input open at `inputFd`; the empty text, or
  // why it could not be started.
  std::string start(int inputFd);
  void setPaused(bool paused);
  void cancel();

 private:
  static int onOutput(int fd, unsigned condition, void* self);
  static void onExit(pid_t pid, int status, void* self);
  void readReports();
  void handle(const std::string& line);
  void send(const std::string& line);
  void endIfDone();
  static int deliverEnd(void* self);

  SegmentJob job_;
  ProgressFn onProgress_;
  EndFn onEnd_;
  pid_t pid_ = -1;
  int toWorker_ = -1;
  int fromWorker_ = -1;
  unsigned outputSource_ = 0;
  unsigned exitSource_ = 0;
  unsigned endSource_ = 0;
  std::string partial_;
  std::optional<SegmentEnd> end_;
  SegmentEnd lastEnd_;
  std::optional<int> exitStatus_;
  bool outputClosed_ = false;
  bool delivered_ = false;
};

}  // namespace vek::cli
