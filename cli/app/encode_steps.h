// The steps `encode` and `batch` share: how a file ends, and why an input
// or an output was refused.
#pragma once

#include <optional>
#include <string>

#include "cli/core/job_outcome.h"
#include "cli/input/audio_input.h"

namespace vek::cli {

// What one finished file gives: stderr lines, and with --json its JSON line.
// A failure vek finds itself (`own`) has no "error N:" of the control's.
struct FileEnd {
  JobOutcome outcome;
  bool own = false;
  std::string detail;  // a line of vek's after the control's message
};

// The lines that tell a file's failure.
std::string failureText(const FileEnd& end);

// The end of a file whose input could not be prepared: the number the engine
// gives an input it cannot take, or a cancel when a signal came.
FileEnd inputFailureEnd(const InputFailure& failure);

// After the engine refused a file (102), which header field it stumbled on;
// after the control could not open it (5, 103), why, where it can be seen.
std::string refusalDetail(const JobOutcome& o, const PreparedInput& input, const std::string& shown);

// An output that exists and is no file to write an MP3 into (a FIFO, a
// device): refused before anything is encoded, as such an input is, with the
// control's number for an output it cannot create and `step`, what the user
// can do instead.
std::optional<FileEnd> refusedOutputKind(const std::string& output, const std::string& step);

}  // namespace vek::cli
