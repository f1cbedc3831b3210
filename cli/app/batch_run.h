// One `vek batch` on the main loop: the files started by the scheduler, each
// encoded as an EncodeRun, each end reported as it comes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/app/batch.h"
#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/encode_steps.h"
#include "cli/core/encode_settings.h"
#include "cli/core/job_outcome.h"
#include "cli/encode/encode_flow.h"
#include "cli/encode/encode_run.h"
#include "cli/files/output_claim.h"
#include "cli/files/private_temp.h"
#include "cli/input/audio_input.h"
#include "cli/terminal/batch_view.h"
#include "cli/terminal/keyboard.h"

namespace vek::cli {

// One batch on the main loop. The scheduler starts the files, each encodes
// as an EncodeRun, and each end is reported in the order the files end. The
// members stay put while the loop runs: the jobs and the scheduler call back
// into them.
class BatchRun {
 public:
  BatchRun(const BatchRequest& r, const std::vector<std::string>& outputs, std::vector<std::string> targets,
           EncodeTagWriter& tagWriter);
  BatchRun(const BatchRun&) = delete;  // the jobs and the scheduler hold `this`
  BatchRun& operator=(const BatchRun&) = delete;

  // Runs the batch to its end; the exit code.
  int run();

 private:
  // The terminal view, for a person at a terminal; its total time when every
  // input's length is known.
  std::optional<BatchView> openView() const;

  // The scheduler's turn for a file: its input prepared, then its encode.
  void startFile(std::size_t index);

  void startEncode(std::size_t index, const std::string& windowsInput);

  // A job's end, from the main loop: the Info frame first
  // (info_frame_file.h), then the tags.
  void fileEncoded(std::size_t index, const JobOutcome& ended);

  // A file that ends before any job ran for it.
  void endAtOnce(std::size_t index, const FileEnd& end);

  void report(std::size_t index, const FileEnd& end);

  // A failed file's lines, without "vek: " and the last newline.
  std::string failureLine(std::size_t index, const FileEnd& end);

  void show(std::size_t index, const std::string& line);

  void onKey(KeyAction action);

  void togglePause();

  void cancelAll();

  // The summary (on stdout, or on stderr beside JSON at a terminal) and the
  // exit code.
  int finish();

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

}  // namespace vek::cli
