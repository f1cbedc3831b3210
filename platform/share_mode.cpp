// See share_mode.h.
#include "platform/share_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

struct flock rangeLock(short type, off_t start, off_t length) {
  // The zeroed l_pid matters: the F_OFD_ commands demand 0 there.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

LockResult lockRange(int fd, off_t start, off_t length) {
  struct flock lock = rangeLock(F_WRLCK, start, length);
  int r;
  do {
    r = sys().fcntlLock(fd, F_OFD_SETLK, &lock);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return LockResult::Locked;
  // Both codes mean a conflicting lock and reach the caller as EBUSY.
  if (errno == EAGAIN || errno == EACCES) {
    errno = EBUSY;
    return LockResult::InUse;
  }
  return LockResult::Unsupported;
}

}  // namespace

LockResult lockWriterRange(int fd) { return lockRange(fd, 0, kSessionByte); }

LockResult lockSessionByte(int fd) { return lockRange(fd, kSessionByte, 1); }

bool writerHoldsFile(const std::string& posixPath) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int fd = ::open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A probe for a write lock reports any lock in the range; readers take none.
  struct flock probe = rangeLock(F_WRLCK, 0, kSessionByte);
  // F_OFD_GETLK overwrites the probe with a conflicting lock, or sets F_UNLCK when there is none.
  // The descriptor is new, so a lock this process holds through another open counts too.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

LockResult SessionLock::acquire(const std::string& posixPath) {
  // A lock still held here would conflict with the new descriptor on the same file and give InUse.
  release();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = sys().open(posixPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return LockResult::Unsupported;
    const LockResult r = lockSessionByte(fd);
    if (r != LockResult::Locked) {
      // The close may change errno, which the caller reads.
      const int err = errno;
      sys().close(fd);
      errno = err;
      return r;
    }
    // A rename between open and lock would leave the lock on the old file while another session
    // locks the new one. Eight such misses in a row end as InUse.
    if (nameStillNames(posixPath, fd)) {
      fd_ = fd;
      return LockResult::Locked;
    }
    sys().close(fd);
  }
  errno = EBUSY;
  return LockResult::InUse;
}

void SessionLock::release() {
  if (fd_ >= 0) sys().close(fd_);
  fd_ = -1;
}

bool nameStillNames(const std::string& posixPath, int fd) {
  struct stat byName {
  }, byFd{};
  // An inode number is unique only within its device, so both must match.
  return ::stat(posixPath.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
         byName.st_ino == byFd.st_ino;
}

}  // namespace vek::platform
