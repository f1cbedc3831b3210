// Whether a folder may hold the libraries this process loads: the folder and
// every folder above it, up to the root.
//
// A library is only as safe as the names that lead to it: whoever may write
// any folder on the way can rename the level below it away and put a folder or
// symlink of their own in its place, between any check and the load. So:
// - the folder itself must be a real folder (not a symlink) of this user that
//   neither group nor others may write;
// - every folder above it must belong to this user or to root and be writable
//   by neither group nor others, unless it is sticky (as /tmp is: there only a
//   name's owner may rename or remove it, and the level below is this user's);
// - a symlink on the way is followed only when it belongs to this user or to
//   root (it lies in a folder that passed the checks, so nobody else can change
//   it); its target is then walked and checked level by level in the same way.
// The walk looks at each name with lstat, from the root down; each level's
// meaning is fixed by the checked level above it, so the result cannot be
// changed by another user between the walk and the use of the folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::platform {

enum class FolderFault {
  None,
  Missing,           // a level does not exist or cannot be looked at
  NotAFolder,        // a level is neither a folder nor a symlink
  SymbolicLink,      // the folder itself is a symlink
  OtherOwner,        // the folder is not this user's; a level above is neither this user's nor root's
  WritableByOthers,  // group or others may write it (a level above: and it is not sticky)
  ForeignLink,       // a symlink on the way belongs to neither this user nor root
  LinkLoop,          // too many symlinks on the way
};

struct FolderCheck {
  FolderFault fault = FolderFault::None;
  // The level at fault as the walk reached it (symlinks above it resolved);
  // for None the folder's own resolved path.
  std::string level;
  bool atFolder = false;  // the fault is at the folder itself, not above it
  uint32_t mode = 0;      // the level's mode bits (07777), where it was looked at
  uint32_t owner = 0;     // the level's owner, where it was looked at

  bool trusted() const { return fault == FolderFault::None; }
};

// Walks an absolute POSIX folder path (a relative one is taken from the
// current folder) from the root down and reports the first fault.
FolderCheck checkFolderChain(const std::string& posixFolder);

// The same for a Windows path (ANSI); false for a path that maps nowhere.
bool isTrustedFolder(std::string_view windowsPathAnsi);

}  // namespace vek::platform
