// vek tag show: both tags' fields, as text or one JSON object.
#include "cli/app/commands.h"

#include <iostream>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

int runTagShow(const TagShowRequest& r) {
  auto file = windowsPath("tag show", r.file);
  if (!file) return kExitUsage;
  removeLeftoverTemporaries(r.file);
  GenreSink sink;
  vek::VekEncode control(&sink);
  TagSource source{[&] { return readV1(control, *file); }, [&] { return readV2(control, *file); },
                   [&] { return readGenres(control, sink); }};
  CommandOutput output = showTags(source, r.file, r.json);
  std::cout << output.out;
  std::cerr << output.err;
  return output.exitCode;
}

}  // namespace vek::cli
