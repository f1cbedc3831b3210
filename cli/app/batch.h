// The scheduling of `vek batch`: which file goes where, and which runs next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/core/job_outcome.h"

namespace vek::cli {

// DIR/<name>.mp3 for each input, <name> being the input's file name without
// its last extension; with no DIR, <name>.mp3 beside the input. Refused (with a message) when two inputs would write
// the same file, which would leave one of them lost.
// With `subfolders` (one per input, from batch_inputs.h), DIR/<subfolder>/
// <name>.mp3: the tree of a folder given with -r is kept under DIR.
std::variant<std::vector<std::string>, std::string> batchOutputs(const std::vector<std::string>& inputs,
                                                                 const std::string& outputDir,
                                                                 const std::vector<std::string>& subfolders = {});

// Runs `count` jobs, at most `parallel` at once, in input order. `start(i)`
// begins job i; the job reports its end through finished(i, ...), later from
// the main loop or at once from inside start. Nothing here waits: the owner's
// main loop drives the jobs.
class BatchScheduler {
 public:
  using StartFn = std::function<void(std::size_t index)>;

  BatchScheduler(std::size_t count, std::size_t parallel, StartFn start);

  // Starts the first jobs.
  void begin();
  void finished(std::size_t index, JobOutcome outcome);
  // No further job starts; the ones running end on their own (the owner
  // cancels them). Jobs never started stay without an outcome.
  void stopStarting();

  bool done() const { return running_ == 0 && (next_ == count_ || stopped_); }
  std::size_t running() const { return running_; }
  std::size_t succeeded() const;
  std::size_t failed() const;
  std::size_t notStarted() const { return count_ - next_; }
  const std::optional<JobOutcome>& outcome(std::size_t index) const { return outcomes_[index]; }

 private:
  void fill();

  std::size_t count_;
  std::size_t parallel_;
  StartFn start_;
  std::vector<std::optional<JobOutcome>> outcomes_;
  std::size_t next_ = 0;
  std::size_t running_ = 0;
  bool filling_ = false;
  bool stopped_ = false;
};

// "8 files: 7 encoded, 1 failed in 0:12" (with ", 2 not started" after a
// cancel).
std::string batchSummary(const BatchScheduler& scheduler, std::size_t count, double seconds);

}  // namespace vek::cli
