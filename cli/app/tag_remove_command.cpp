// vek tag remove: the tags of the kinds asked for, ID3v2 first.
#include "cli/app/commands.h"

#include <cstdint>
#include <string>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/io/stop_signals.h"
#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

namespace {

// Every refusal comes before the control exists: the path must convert, the link must be allowed,
// and the session must have the file. Returns the exit code of this one file for forEachTagFile to
// weigh.
int removeTags(const TagRemoveRequest& r, const std::string& posix) {
  auto file = windowsPath("tag remove", posix);
  if (!file) return kExitUsage;
  if (refusedSharedLink(posix)) return kExitFailed;
  removeLeftoverTemporaries(posix);
  TagWriteSession session(posix);
  if (!session.begin()) return tagFileInUse(r.v2 ? TagMethod::RemoveV2 : TagMethod::RemoveV1, posix);
  vek::VekEncode control;
  if (stopRequested()) return tagCommandStopped();
  if (r.v2) {
    if (startsWithId3v2(posix)) warnAll(inPlaceRewriteWarnings(posix, true));
    int32_t code = control.Remove_ID3V2_tag(*file);
    if (code != 0) return tagWriteFailed(TagMethod::RemoveV2, code, posix);
    // The ID3v1 step works on the file as the first removal left it, so the session has to follow
    // it there. DoneBefore tells the user that the ID3v2 tag is already gone.
    if (r.v1 && !session.follow()) return tagFileInUse(TagMethod::RemoveV1, posix, DoneBefore::Id3v2Tag);
  }
  // Asked only when a second removal is due, so a stop that arrives after a lone ID3v2 removal
  // does not turn finished work into a failure.
  if (r.v1 && stopRequested()) return tagCommandStopped();
  if (r.v1) {
    int32_t code = control.Remove_ID3V1_tag(*file);
    // A file without an ID3v1 tag already is what was asked for, so that code counts as success.
    if (code != 0 && !isNoTag(TagMethod::RemoveV1, code)) {
      return tagWriteFailed(TagMethod::RemoveV1, code, posix, r.v2 ? DoneBefore::Id3v2Tag : DoneBefore::Nothing);
    }
  }
  return kExitSuccess;
}

}  // namespace

int runTagRemove(const TagRemoveRequest& r) {
  return forEachTagFile("tag remove", r.files, [&](const std::string& posix) { return removeTags(r, posix); });
}

}  // namespace vek::cli
