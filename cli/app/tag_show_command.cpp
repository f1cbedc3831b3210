// vek tag show: both tags' fields, as text or one JSON object.
#include "cli/app/commands.h"

#include <iostream>
#include <string>

#include <vek/VekEncode.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

namespace {

int showFile(const TagShowRequest& r, const std::string& posix, bool& shownBefore) {
  auto file = windowsPath("tag show", posix);
  if (!file) return kExitUsage;
  removeLeftoverTemporaries(posix);
  GenreSink sink;
  vek::VekEncode control(&sink);
  TagSource source{[&] { return readV1(control, *file); }, [&] { return readV2(control, *file); },
                   [&] { return readGenres(control, sink); }};
  const bool named = r.files.size() > 1;
  CommandOutput output = showTags(source, posix, r.json, named);
  // Text of several files: a blank line between two files shown.
  if (named && !r.json && shownBefore && !output.out.empty()) std::cout << "\n";
  if (!output.out.empty()) shownBefore = true;
  std::cout << output.out << std::flush;
  std::cerr << output.err;
  return output.exitCode;
}

}  // namespace

int runTagShow(const TagShowRequest& r) {
  bool shownBefore = false;
  return forEachTagFile("tag show", r.files, [&](const std::string& posix) { return showFile(r, posix, shownBefore); });
}

}  // namespace vek::cli
