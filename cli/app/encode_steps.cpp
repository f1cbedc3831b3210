// The steps `encode` and `batch` share.
#include "cli/app/encode_steps.h"

#include <optional>
#include <string>

#include <vek/VekEncode.h>
#include <vek/messages.h>

#include "cli/app/command_steps.h"
#include "cli/core/job_outcome.h"
#include "cli/input/audio_input.h"
#include "cli/report/error_report.h"
#include "cli/report/failure_causes.h"

namespace vek::cli {

std::string failureText(const FileEnd& end) {
  // A detail gets its "vek: " prefix and newline below, so callers must pass it with neither.
  std::string text = end.own ? "vek: " + end.outcome.message + "\n" : errorLine(end.outcome.code, end.outcome.message);
  if (!end.detail.empty()) text += "vek: " + end.detail + "\n";
  return text;
}

FileEnd inputFailureEnd(const InputFailure& failure) {
  // Not marked as own, so an interrupted preparation is reported with the control's number, just
  // like a cancelled encode.
  if (failure.interrupted) return {userAbort(), false, {}};
  return {{kResultInvalidWav, failure.message}, true, {}};
}

std::string refusalDetail(const JobOutcome& o, const PreparedInput& input, const std::string& shown) {
  if (o.code == kRefusedInputInvalid || o.code == kResultInputOpenFailed) {
    // A converted input is vek's temporary file, so a cause measured on it would not be about the
    // file the user named.
    const auto why = input.converted ? std::nullopt : inputCause(input.path);
    return why ? "cannot read '" + shown + "': " + *why : std::string();
  }
  if (o.code != kResultInvalidWav) return {};
  // The header is read from the prepared path, but the line names the file as the user gave it.
  std::string why = engineRefusalDetail(input.path);
  return why.empty() ? std::string() : shown + ": " + why;
}

std::optional<FileEnd> refusedOutputKind(const std::string& output, const std::string& step) {
  const auto why = outputKindCause(output);
  if (!why) return std::nullopt;
  // Although vek finds this itself, own stays false so that failureText prints the control's
  // number first and the measured cause as the detail.
  return FileEnd{{kResultOutputCreateFailed, vek::resultMessage(kResultOutputCreateFailed)},
                 false,
                 "cannot write '" + output + "': " + *why + "; " + step};
}

}  // namespace vek::cli
