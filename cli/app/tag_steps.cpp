// The steps the tag commands share.
#include "cli/app/tag_steps.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/app/command_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/core/job_outcome.h"
#include "cli/files/control_path.h"
#include "cli/io/shared_folder.h"
#include "cli/io/stop_signals.h"
#include "cli/report/error_report.h"
#include "cli/report/failure_causes.h"
#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

namespace {

// A failed reading carries no fields, so default ones take their place and `fields` can be read
// either way. Only the code tells a failed read from a tag whose fields are blank.
template <typename Fields>
TagRead<Fields> asTagRead(vek::TagReading<Fields> reading) {
  return {reading.result, reading.fields.value_or(Fields{})};
}

}  // namespace

// The names arrive through the ID3v1GenreList event during the call, so `sink` must be the one
// `control` was built with; with another one the table would not get them.
GenreTable readGenres(vek::VekEncode& control, GenreSink& sink) {
  control.Generate_ID3v1Genre();
  return GenreTable(sink.names);
}

TagRead<Id3v1Fields> readV1(vek::VekEncode& control, const std::string& windows) {
  return asTagRead(control.readId3v1Tag(windows));
}

TagRead<Id3v2Fields> readV2(vek::VekEncode& control, const std::string& windows) {
  return asTagRead(control.readId3v2Tag(windows));
}

int tagCommandStopped() {
  const JobOutcome abort = userAbort();
  std::cerr << errorLine(abort.code, abort.message);
  return kExitFailed;
}

int tagWriteFailed(TagMethod method, int32_t code, const std::string& posix, DoneBefore done) {
  std::cerr << errorLine(code, tagResultMessage(method, code, posix)) << inUseHint(posix, done) << descriptorCause();
  return kExitFailed;
}

// The method only picks the code: the two ID3v1 writes share one, and any other method gets the
// ID3v2 one.
int tagFileInUse(TagMethod method, const std::string& posix, DoneBefore done) {
  const bool v1 = method == TagMethod::WriteV1 || method == TagMethod::RemoveV1;
  const int32_t code = v1 ? kV1CannotOpen : kV2TargetUnreadable;
  std::cerr << errorLine(code, "cannot open '" + posix + "' for writing: it is in use") << inUseLine(posix, done);
  return kExitFailed;
}

int forEachTagFile(const std::string& command, const std::vector<std::string>& files,
                   const std::function<int(const std::string&)>& one) {
  // One file skips the summary below and keeps its own exit code.
  if (files.size() == 1) return one(files.front());
  // A name the control cannot take is the command line's fault: refused
  // before any file is touched, as for one file.
  for (const std::string& f : files) {
    if (!windowsPath(command, f)) return kExitUsage;
  }
  std::vector<std::string> failedFiles;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The first file is left to the command's own stop check. After a stop, the files not yet
    // started count as failed: of a, b and c, a stop during a that still succeeds reports "2 of 3
    // files not done: 'b', 'c'".
    if (i > 0 && stopRequested()) {
      tagCommandStopped();
      failedFiles.insert(failedFiles.end(), files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
      break;
    }
    const int code = one(files[i]);
    // A usage error comes from the command line, which is the same for the files still to come, so
    // the run ends without the summary. Files done before it keep their changes.
    if (code == kExitUsage) return kExitUsage;
    if (code != kExitSuccess) failedFiles.push_back(files[i]);
  }
  if (failedFiles.empty()) return kExitSuccess;
  std::string names;
  // The comma goes in front of each name but the first, giving 'a.mp3', 'b.mp3'.
  for (const std::string& f : failedFiles) names += (names.empty() ? "'" : ", '") + f + "'";
  std::cerr << "vek: " << command << ": " << failedFiles.size() << " of " << files.size()
            << " files not done: " << names << "\n";
  return kExitFailed;
}

// The refusal text doubles as the answer: empty means the path may be used, anything else is
// printed as it stands.
bool refusedSharedLink(const std::string& posix) {
  const FollowedPath followed = followOwnLinks(physicalPath(posix), posix);
  if (followed.refusal.empty()) return false;
  std::cerr << "vek: " << followed.refusal << "\n";
  return true;
}

}  // namespace vek::cli
