// Replacing a file whole: the new content goes into a new file beside the
// target, made exclusively and used only through its descriptor, and is
// renamed over the target while the target's writer lock is held
// (share_mode.h), so that no other writer or replacer can work on the file
// meanwhile and a crash leaves the old file or the new one.
//
// The new file is hidden and names its owner: `.<target name>.vek-<pid>-<n>`.
// One that a killed process left behind is removed by the next replace in
// that folder (and by removeStaleTemporaries), once no process of this
// user has that number any more (process_stamp.h). A process of another pid namespace that shares the
// folder is not seen: its temporary can be removed under it, and then its
// rename fails and its target stays as it was.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vek::platform {

// The file that `path` finally names, following a chain of symlinks (the
// last one may name nothing yet); gives up after a bounded number of links.
std::string resolveSymlinks(std::string path);

// A new file beside a target, removed again unless it was renamed over it.
class SiblingFile {
 public:
  SiblingFile() = default;
  ~SiblingFile();
  SiblingFile(const SiblingFile&) = delete;
  SiblingFile& operator=(const SiblingFile&) = delete;

  // Creates the hidden new file, read and write, with `mode`; false with
  // errno (EACCES, EPERM or EROFS: the folder refuses new files).
  bool create(const std::string& targetPosix, mode_t mode);
  File& file() { return file_; }
  const std::string& path() const { return path_; }

  // Syncs the new file, gives it `mode` and, where permitted, the owner and
  // group of `like`, closes it with its error checked, checks that its name
  // still names it, renames it over `targetPosix` and syncs the folder.
  bool commitOver(const std::string& targetPosix, mode_t mode, const struct stat* like);

 private:
  std::string path_;
  File file_;
};

// Replaces the file at `targetPosix` (symlinks resolved) with the bytes of
// `content` from its start. `lockedTarget` is open for writing on that very
// file and holds its writer lock; it stays open, and the caller closes it
// after this returns, so the lock lasts until the rename is done. A target
// with other hard links, or in a folder that refuses new files, is written
// in place through `lockedTarget` (not crash-safe: the links and the folder
// stay as they are). False with errno; EBUSY when the name no longer names
// the locked file.
bool replaceLockedFile(File& content, File& lockedTarget, const std::string& targetPosix);

// The same for a Windows path, as the tag writers hold it.
bool replaceLockedFile(File& content, File& lockedTarget, std::string_view targetWindowsAnsi);

// Removes from a folder the hidden temporaries of this user whose process
// has ended. Errors are ignored: a leftover stays until the next try.
void removeStaleTemporaries(const std::string& folderPosix);

// The POSIX folder of a Windows path to a file; empty when it maps to none.
std::string folderOfWindowsPath(std::string_view windowsPathAnsi);

}  // namespace vek::platform
