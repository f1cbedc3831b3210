// What vek's parent process tells a segment's worker process, and the lines
// the worker answers with. A segment of a split encode (segmented_encode.h)
// runs in a vek process of its own (docs/split-encode.md says why).
//
// The parent starts `vek --segment-worker` with the input file open as
// descriptor 3, a pipe as standard input and another as standard output.
// Its first line on standard input is the job (JSON); later lines are
// "pause", "resume" and "cancel"; the end of standard input is a cancel too,
// so no worker outlives its parent. The worker answers, one line each:
//   "progress N"        the control's progress of this segment
//   "cut"               the file holds the frames asked for; the encode was
//                       stopped there (the process then ends at once)
//   "end N MESSAGE"     the encode ended with the control's number and text
//   "refused MESSAGE"   the segment's WAV file could not be written
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/core/encode_settings.h"
#include "cli/split/segment_source.h"

namespace vek::cli {

inline constexpr const char* kSegmentWorkerArgument = "--segment-worker";
inline constexpr int kSegmentInputDescriptor = 3;

struct SegmentJob {
  PcmSource source;          // where the samples stand in the input
  uint64_t firstSample = 0;  // the sample frames this segment encodes
  uint64_t sampleCount = 0;
  std::string wavPath;        // the segment's WAV file to write (POSIX)
  std::string wavWindows;     // the same, as the control takes it
  std::string outputPath;     // the MP3 file the control writes (POSIX)
  std::string outputWindows;  // the same, as the control takes it
  EncodeSettings settings;
  // Audio frames (after a first info frame or its placeholder) the MP3 file
  // must hold before the worker may stop the encode; 0: run to the end.
  uint64_t cutAfterFrames = 0;
  bool paused = false;  // start paused
};

std::string toJsonLine(const SegmentJob& job);
std::optional<SegmentJob> segmentJobFromJson(const std::string& line);

// One line of the worker's answers.
struct WorkerReport {
  enum class Kind { Progress, Cut, End, Refused } kind = Kind::End;
  int32_t number = 0;   // the percent, or the control's number
  std::string message;  // End and Refused
};

std::string reportLine(const WorkerReport& report);
std::optional<WorkerReport> parseReportLine(const std::string& line);

}  // namespace vek::cli
