// How the control shares the files it writes with other programs, for a host
// that steers around a busy file or cleans up after a killed one. Every open
// for writing by the control (an encode's output, a tag rewrite) holds an
// advisory lock over the file's writer range while it writes; a read-modify-
// write of several calls (a host's own "read the tags, then write them") can
// hold a session lock beside it. Paths are POSIX paths (UTF-8).
#pragma once

#include <memory>
#include <string>

namespace vek {

// True when some other open file (this process's or another's) holds the
// writer lock of the file: an encode or a tag rewrite is writing it now.
bool fileBeingWritten(const std::string& posixPath);

enum class SessionLockResult {
  Locked,       // this object now holds the session
  InUse,        // another holds it
  Unsupported,  // the file cannot be opened for writing, or its file system keeps no locks: nothing is held
};

// The session lock of a file (symlinks followed), on a descriptor of its own;
// released when the object goes.
class FileSessionLock {
 public:
  FileSessionLock();
  ~FileSessionLock();
  FileSessionLock(const FileSessionLock&) = delete;
  FileSessionLock& operator=(const FileSessionLock&) = delete;

  SessionLockResult acquire(const std::string& posixPath);
  void release();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// The file that a path finally names, following a chain of symbolic links
// (the last one may name nothing yet): the file a tag rewrite replaces.
std::string resolveSymlinks(const std::string& posixPath);

// Removes from a folder the hidden temporaries that ended processes of this
// user left there while they rewrote a file beside them; errors are ignored.
void removeStaleTemporaries(const std::string& folderPosix);

}  // namespace vek
