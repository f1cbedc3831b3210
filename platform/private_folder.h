// Folders that only this user can change: a real folder (not a symlink) of
// this user that neither group nor others may write. Nobody else can add,
// remove or rename a name in it, so a name in it keeps its meaning for as long
// as the folder does. The check is made on the open descriptor, so what was
// checked is what is used.
#pragma once

#include <cstdint>
#include <string>

namespace vek::platform {

enum class PrivateFault {
  None,
  Missing,           // it does not exist (and was not to be made, or could not be)
  NotAFolder,        // a file, a symlink or anything else stands at the name
  OtherOwner,        // it belongs to another user
  WritableByOthers,  // group or others may write it
};

struct PrivateCheck {
  PrivateFault fault = PrivateFault::None;
  uint32_t owner = 0;  // where it was looked at
  uint32_t mode = 0;   // its mode bits (07777), where it was looked at
  int error = 0;       // errno of a failed open or mkdir
};

// Opens the folder `name` in the folder `parentFd` (AT_FDCWD: a path) for
// use through the descriptor, making it with mode 0700 first when it is
// missing and `create` is set; a final symlink is never followed. Returns the
// descriptor (O_CLOEXEC), or -1 with the fault in `check`.
int openPrivateFolderAt(int parentFd, const std::string& name, bool create, PrivateCheck* check = nullptr);

// The same for a path, every missing level made with mode 0700 when
// `create` is set (only the last must be private).
int openPrivateFolder(const std::string& path, bool create, PrivateCheck* check = nullptr);

// This user's cache folder: $XDG_CACHE_HOME when it is an absolute path,
// otherwise ~/.cache ($HOME, or the home folder of the user database); empty
// when there is none.
std::string userCacheFolder();

}  // namespace vek::platform
