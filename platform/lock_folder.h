// The folder of this user's lock files (share_mode.h): private to the user,
// so no other user can open a lock file in it, let alone lock one.
//
// The first of these that is (or can be made) a private folder of the user
// (private_folder.h), each made with mode 0700 when missing:
//   /tmp/vek-<uid>/locks
//   $XDG_RUNTIME_DIR/vek-locks
//   <cache folder>/vek/locks   ($XDG_CACHE_HOME, or ~/.cache)
// It does not depend on $TMPDIR, and the first choice on no variable at all,
// so that programs of the user started with different environments lock in
// one folder. /tmp/vek-<uid> made by another user is passed over.
#pragma once

#include <string>

namespace vek::platform {

struct LockFolder {
  int fd = -1;       // open on the folder, checked through this descriptor
  std::string path;  // the path it was opened by
};

// Opens the lock folder; fd -1 when none of the places can be used.
LockFolder openLockFolder();

// Opens the lock folder at `path` again (never making it), checked as before;
// -1 when it is no longer a private folder of the user.
int reopenLockFolder(const std::string& path);

}  // namespace vek::platform
