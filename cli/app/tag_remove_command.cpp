// vek tag remove: the tags of the kinds asked for, ID3v2 first.
#include "cli/app/commands.h"

#include <cstdint>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/io/stop_signals.h"
#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

int runTagRemove(const TagRemoveRequest& r) {
  auto file = windowsPath("tag remove", r.file);
  if (!file) return kExitUsage;
  if (refusedSharedLink(r.file)) return kExitFailed;
  removeLeftoverTemporaries(r.file);
  TagWriteSession session(r.file);
  if (!session.begin()) return tagFileInUse(r.v2 ? TagMethod::RemoveV2 : TagMethod::RemoveV1, r.file);
  vek::VekEncode control;
  if (stopRequested()) return tagCommandStopped();
  if (r.v2) {
    if (startsWithId3v2(r.file)) warnAll(inPlaceRewriteWarnings(r.file, true));
    int32_t code = control.Remove_ID3V2_tag(*file);
    if (code != 0) return tagWriteFailed(TagMethod::RemoveV2, code, r.file);
    if (r.v1 && !session.follow()) return tagFileInUse(TagMethod::RemoveV1, r.file, DoneBefore::Id3v2Tag);
  }
  if (r.v1 && stopRequested()) return tagCommandStopped();
  if (r.v1) {
    int32_t code = control.Remove_ID3V1_tag(*file);
    if (code != 0 && !isNoTag(TagMethod::RemoveV1, code)) {
      return tagWriteFailed(TagMethod::RemoveV1, code, r.file, r.v2 ? DoneBefore::Id3v2Tag : DoneBefore::Nothing);
    }
  }
  return kExitSuccess;
}

}  // namespace vek::cli
