// `vek encode` on every core: one input cut into segments that their own
// controls (each with its own engine copy, in a vek worker process of its
// own) encode at once, joined into the stream the single job would have
// written, byte for byte. docs/split-encode.md says why that works and how
// the parts fit together.
//
// One job instead: with `jobs` 1, an input shorter than two minimum shares,
// a file whose samples segments cannot reproduce, no private folder, or a
// segment whose WAV file cannot be written; and again as one job when what
// vek sees disagrees with the plan (libmp3lame resampled, or two
// neighbouring segments encoded a frame at a seam differently). The output
// is then still the single job's. The output is vek's from before the
// closing segment creates it to the end of the join (output_claim.h).
//
// Steering: pause, resume and cancel act on every segment. A cancel leaves
// the frames done from the start on without a gap, joined (a decodable
// stream), and ends with the control's 112; when that is fewer than two
// frames, the output is emptied and goes if vek made it for this run. A
// segment that fails ends the whole with its number and message; the others
// are cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/encode_settings.h"
#include "cli/core/job_outcome.h"
#include "cli/encode/encode_run.h"
#include "cli/files/output_claim.h"
#include "cli/files/private_temp.h"
#include "cli/split/segment_plan.h"
#include "cli/split/segment_process.h"
#include "cli/split/segment_source.h"
#include "cli/split/stream_join.h"

namespace vek::cli {

struct SplitSettings {
  unsigned jobs = 1;              // segments at most; 1 is the single job
  double minShareSeconds = 10.0;  // each segment's share at least this long
};

struct EncodePaths {
  std::string inputPosix, outputPosix;
  std::string inputWindows, outputWindows;  // as the control takes them
};

class SegmentedEncode {
 public:
  using ProgressFn = EncodeRun::ProgressFn;
  using EndFn = EncodeRun::EndFn;

  // `onEnd` runs once, from the main loop, and may destroy this object.
  // `output` holds the output (claimed) and outlives this object.
  SegmentedEncode(EncodePaths paths, OutputClaim& output, EncodeSettings settings, SplitSettings split,
                  ProgressFn onProgress, EndFn onEnd);
  ~SegmentedEncode();
  SegmentedEncode(const SegmentedEncode&) = delete;
  SegmentedEncode& operator=(const SegmentedEncode&) = delete;

  void start();
  void setPaused(bool paused);
  void cancel();
  // The segments whose frames make the output; 1 when one job wrote it.
  size_t segmentsJoined() const { return joined_; }
  // Why one job wrote it when segments ran: "the frames at a seam differ"
  // or "libmp3lame chose another sample rate or bit rate"; else empty.
  const std::string& whyOneJob() const { return whyOneJob_; }

 private:
  void startSingle();
  bool startSegments();
  void segmentProgress(size_t index, int percent);
  void segmentEnded(size_t index, const SegmentEnd& end);
  void stopSegments();
  void joinWhatIsDone();
  void beginJoin(const std::vector<SegmentStream>& all);
  static std::string segmentName(size_t index, const std::string& extension);
  SegmentStream streamOf(size_t index) const;
  std::vector<SegmentStream> streams() const;
  void finishSegments();
  void dropOutput();
  void checkShapeEarly();

  EncodePaths paths_;
  EncodeSettings settings_;
  SplitSettings split_;
  ProgressFn onProgress_;
  EndFn onEnd_;

  std::optional<PcmSource> source_;
  StreamShape shape_;
  std::vector<Segment> plan_;
  PrivateTempDir folder_;
  OutputClaim& output_;
  vek::SharedFile joinOutput_;        // the output as the join writes it
  std::unique_ptr<StreamJoin> join_;  // begun once the closing segment is done
  int inputFd_ = -1;                  // the input as the workers copy their samples from it
  std::vector<std::string> segmentOutputs_;
  std::vector<std::unique_ptr<SegmentProcess>> jobs_;
  std::vector<std::optional<SegmentEnd>> ends_;
  std::vector<int> percents_;
  std::unique_ptr<EncodeRun> single_;
  std::optional<JobOutcome> failure_;
  int reported_ = -1;
  size_t running_ = 0;
  bool paused_ = false;
  bool cancelled_ = false;
  bool shapeChecked_ = false;
  bool shapeWrong_ = false;
  bool refused_ = false;  // a worker could not write its WAV file
  size_t joined_ = 1;
  std::string whyOneJob_;
};

}  // namespace vek::cli
