/*
 * Keeps a constant table of the real calls and a live copy that sys() returns by reference, so a
 * replaced entry redirects later calls.
 */
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vek::platform {
namespace {

// open and fcntl are variadic and need fixed signatures to fit the table.
int realOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int realFcntlLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }

constexpr SysCalls kReal{
    realOpen,    ::read,   ::write,  ::lseek, ::fsync,       ::close,
    ::ftruncate, ::rename, ::unlink, ::mkdir, realFcntlLock, ::dup,
};

}  // namespace

SysCalls& sys() {
  static SysCalls live = kReal;
  return live;
}

const SysCalls& realSysCalls() { return kReal; }

}  // namespace vek::platform
