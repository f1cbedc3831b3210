// See share_mode.h.
#include "platform/share_mode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/lock_folder.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

// Every holder of a lock file also holds a shared lock on this byte, from
// before it takes its range until it closes the file: whoever can take the
// byte exclusively knows that nobody else holds, or is about to take, any
// lock on the file, without keeping anyone from the ranges meanwhile.
constexpr off_t kPresenceByte = kSessionByte + 1;

// A removal in progress holds the presence byte for a moment; a locker waits
// that out, up to a bound (about 100 ms) that a process stopped in between
// cannot stretch into a hang.
constexpr int kPresenceTries = 200;
constexpr long kPresenceWaitNanoseconds = 500'000;

// A locker starts again only when a releaser removed the lock file between
// its open and its lock: a handful of rounds settles any real race.
constexpr int kLockRounds = 64;

struct flock rangeLock(short type, off_t start, off_t length) {
  // The zeroed l_pid matters: the F_OFD_ commands demand 0 there.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

LockResult setLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = rangeLock(type, start, length);
  int r;
  do {
    r = sys().fcntlLock(fd, F_OFD_SETLK, &lock);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return LockResult::Locked;
  if (errno == EAGAIN || errno == EACCES) {
    errno = EBUSY;
    return LockResult::InUse;
  }
  return LockResult::Unsupported;
}

LockResult joinHolders(int fd) {
  for (int attempt = 0; attempt < kPresenceTries; ++attempt) {
    const LockResult r = setLock(fd, F_RDLCK, kPresenceByte, 1);
    if (r != LockResult::InUse) return r;
    const struct timespec pause { 0, kPresenceWaitNanoseconds };
    ::nanosleep(&pause, nullptr);
  }
  return LockResult::InUse;
}

// The lock file's name for a file: its device and inode, and its birth time
// where the file system keeps one. An inode number is soon given to a new
// file once the old one is gone, and a holder lets go of its lock file just
// after it closes its file: without the birth time, a new file could share
// the lock file of one just deleted and be refused for a moment.
std::string lockFileName(const struct statx& st) {
  char name[96];
  const auto dev = (static_cast<unsigned long long>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  int n = std::snprintf(name, sizeof name, "%llx-%llx", dev, static_cast<unsigned long long>(st.stx_ino));
  if ((st.stx_mask & STATX_BTIME) != 0) {
    std::snprintf(name + n, sizeof name - static_cast<size_t>(n), "-%llx.%x",
                  static_cast<unsigned long long>(st.stx_btime.tv_sec), static_cast<unsigned>(st.stx_btime.tv_nsec));
  }
  return name;
}

// The lock file's name for the file `fd` is open on, or for the file at
// `path` (symlinks followed) when fd is AT_FDCWD; empty when it cannot be
// looked at.
std::string lockFileNameOf(int fd, const char* path) {
  struct statx st {};
  const int flags = fd == AT_FDCWD ? 0 : AT_EMPTY_PATH;
  if (::statx(fd, fd == AT_FDCWD ? path : "", flags, STATX_INO | STATX_BTIME, &st) != 0) return {};
  if ((st.stx_mask & STATX_INO) == 0) return {};
  return lockFileName(st);
}

// True when `name` in the folder is the file that `fd` is open on.
bool namesFile(int folderFd, const std::string& name, int fd) {
  struct stat byName {
  }, byFd{};
  return ::fstatat(folderFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Removes the lock file `fd` is open on when nobody else holds or is taking
// a lock on it. While we hold the presence byte nobody can join, so the
// removal cannot strand a holder; a locker that opened the name before it
// finds, once it has joined, that the name is gone, and starts again.
void removeIfAlone(int folderFd, const std::string& name, int fd) {
  if (setLock(fd, F_WRLCK, kPresenceByte, 1) != LockResult::Locked) return;
  if (namesFile(folderFd, name, fd)) ::unlinkat(folderFd, name.c_str(), 0);
}

void closeKeepingErrno(int fd) {
  const int err = errno;
  sys().close(fd);
  errno = err;
}

// Lock files whose last holders let go at the very same moment each saw the
// other and left the file: removed by the first locker of each process.
void sweepOnce(int folderFd) {
  static std::once_flag swept;
  std::call_once(swept, [folderFd] {
    const int copy = ::dup(folderFd);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
      if (copy >= 0) sys().close(copy);
      return;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = ::openat(folderFd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) removeIfAlone(folderFd, entry->d_name, fd);
      sys().close(fd);
    }
    ::closedir(dir);
  });
}

}  // namespace

HeldLock::HeldLock(HeldLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owner_(other.owner_),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    owner_ = other.owner_;
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
  }
  return *this;
}

void HeldLock::release() {
  if (fd_ < 0) return;
  const int err = errno;
  // A forked child's copy shares the parent's open file description, and so
  // its locks: the presence byte would look free to it while the parent holds.
  const int folderFd = owner_ == ::getpid() ? reopenLockFolder(folder_) : -1;
  if (folderFd >= 0) {
    removeIfAlone(folderFd, name_, fd_);
    sys().close(folderFd);
  }
  sys().close(fd_);
  fd_ = -1;
  errno = err;
}

LockResult lockRangeOf(int fileFd, off_t start, off_t length, HeldLock& lock) {
  lock.release();
  const std::string name = lockFileNameOf(fileFd, nullptr);
  if (name.empty()) return LockResult::Unsupported;
  LockFolder folder = openLockFolder();
  if (folder.fd < 0) return LockResult::Unsupported;
  sweepOnce(folder.fd);
  LockResult result = LockResult::InUse;
  for (int round = 0; round < kLockRounds; ++round) {
    const int fd = ::openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      result = LockResult::Unsupported;
      break;
    }
    result = joinHolders(fd);
    if (result != LockResult::Locked) {
      closeKeepingErrno(fd);
      break;
    }
    // Joined, the name keeps naming this file until we let go.
    if (!namesFile(folder.fd, name, fd)) {
      sys().close(fd);  // removed by its last holder meanwhile: lock what the name means now
      result = LockResult::InUse;
      continue;
    }
    result = setLock(fd, F_WRLCK, start, length);
    if (result == LockResult::Locked) {
      lock.fd_ = fd;
      lock.owner_ = ::getpid();
      lock.folder_ = std::move(folder.path);
      lock.name_ = name;
      break;
    }
    // The holder may have let go in between, seeing us: then the file is ours to remove.
    const int err = errno;
    removeIfAlone(folder.fd, name, fd);
    sys().close(fd);
    errno = err;
    break;
  }
  closeKeepingErrno(folder.fd);
  if (result == LockResult::InUse) errno = EBUSY;
  return result;
}

LockResult lockWriterRange(int fd, HeldLock& lock) { return lockRangeOf(fd, 0, kSessionByte, lock); }

LockResult lockSessionByte(int fd, HeldLock& lock) { return lockRangeOf(fd, kSessionByte, 1, lock); }

bool writerHoldsFile(const std::string& posixPath) {
  const std::string name = lockFileNameOf(AT_FDCWD, posixPath.c_str());
  if (name.empty()) return false;
  LockFolder folder = openLockFolder();
  if (folder.fd < 0) return false;
  const int fd = ::openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  sys().close(folder.fd);
  if (fd < 0) return false;
  // A probe for a write lock reports any lock in the range.
  struct flock probe = rangeLock(F_WRLCK, 0, kSessionByte);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  sys().close(fd);
  return held;
}

std::string lockFilePath(const std::string& posixPath) {
  const std::string name = lockFileNameOf(AT_FDCWD, posixPath.c_str());
  LockFolder folder = openLockFolder();
  if (name.empty() || folder.fd < 0) return {};
  sys().close(folder.fd);
  return folder.path + "/" + name;
}

LockResult SessionLock::acquire(const std::string& posixPath) {
  release();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = sys().open(posixPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return LockResult::Unsupported;
    const LockResult r = lockSessionByte(fd, lock_);
    if (r != LockResult::Locked) {
      closeKeepingErrno(fd);
      return r;
    }
    if (nameStillNames(posixPath, fd)) {
      fd_ = fd;
      return LockResult::Locked;
    }
    lock_.release();
    sys().close(fd);
  }
  errno = EBUSY;
  return LockResult::InUse;
}

void SessionLock::release() {
  lock_.release();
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
