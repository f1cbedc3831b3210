// Private folders that a killed process left behind: folders named
// `<prefix><stamp>-<suffix>` (process_stamp.h) in a shared parent such as
// /tmp. A process that ends normally removes its own; one that was killed
// (SIGKILL, a crash, a power cut) cannot, and the next run of the program
// removes them here.
#pragma once

#include <string>
#include <string_view>

namespace vek::platform {

// Removes, with everything they hold, the folders in `parentPosix` whose name
// is `<prefix><stamp>-<suffix>`, that are folders themselves (a symlink of
// that name is left alone), that this user owns, and whose stamped process
// has ended. Their contents are removed through descriptors of the folders
// (opened without following a symlink), so nothing outside them is reached;
// a symlink inside is removed, never followed. Errors are ignored: what
// cannot be removed stays until the next try.
void removeStaleFolders(const std::string& parentPosix, std::string_view prefix);

}  // namespace vek::platform
