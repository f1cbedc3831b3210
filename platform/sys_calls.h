// The one seam through which platform/ makes its file system calls.
//
// Production code never changes the table. Tests replace single entries to make
// the Nth write, fsync, rename or close fail, and put the originals back with
// SysCallsOverride's destructor.
#pragma once

#include <sys/types.h>

struct flock;

namespace vek::platform {

struct SysCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* buf, size_t n);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  // fcntl with a struct flock: F_OFD_SETLK and F_OFD_GETLK (share_mode.h).
  int (*fcntlLock)(int fd, int cmd, struct flock* lock);
  int (*dup)(int fd);
};

// The live table of this module.
SysCalls& sys();

// The unmodified table, for tests that forward to the real call.
const SysCalls& realSysCalls();

// Restores the whole table when it goes out of scope.
class SysCallsOverride {
 public:
  SysCallsOverride() : saved_(sys()) {}
  ~SysCallsOverride() { sys() = saved_; }
  SysCallsOverride(const SysCallsOverride&) = delete;
  SysCallsOverride& operator=(const SysCallsOverride&) = delete;

 private:
  SysCalls saved_;
};

}  // namespace vek::platform
