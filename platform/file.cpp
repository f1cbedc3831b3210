#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/path_map.h"
#include "platform/share_mode.h"
#include "platform/sys_calls.h"

namespace vek::platform {

// The lock (a member) goes after the file is closed.
File::~File() {
  if (fd_ >= 0) sys().close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), lock_(std::move(other.lock_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

File File::open(std::string_view windowsPathAnsi, Mode mode) {
  auto posix = toPosixPath(windowsPathAnsi);
  if (!posix) {
    errno = ENOENT;
    return File();
  }
  return openPosix(*posix, mode);
}

namespace {

// A folder is never a file. An existing file to be read or changed must be a
// regular one: a FIFO or a device would block a read or give no length, and
// the readers measure and seek what they open. A file created (or truncated)
// for writing may be anything that takes bytes.
int refusedKind(const struct stat& st, File::Mode mode) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const bool creates =
      mode == File::Mode::CreateTruncate || mode == File::Mode::CreateNew || mode == File::Mode::CreateNewReadWrite;
  if (!creates && !S_ISREG(st.st_mode)) return EINVAL;
  return 0;
}

int openFlags(File::Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case File::Mode::Read: flags |= O_RDONLY; break;
    // Truncated only once the writer lock is held.
    case File::Mode::CreateTruncate: flags |= O_WRONLY | O_CREAT; break;
    case File::Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case File::Mode::CreateNewReadWrite: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case File::Mode::ReadWriteExisting: flags |= O_RDWR; break;
    case File::Mode::AppendExisting: flags |= O_WRONLY | O_APPEND; break;
  }
  return flags;
}

int closeKeepingErrno(int fd, int err) {
  sys().close(fd);
  errno = err;
  return -1;
}

// Opens and, for a writer, locks; -1 with errno on failure. O_NONBLOCK holds
// only for the open itself: opening a FIFO would otherwise wait for its other
// end, for ever. A name that was replaced between the open and the lock (a
// replacer renames only while it holds the lock on the file it replaces) is
// opened again, so the lock is held on what the name means now.
int openLocked(const std::string& posixPath, File::Mode mode, mode_t permissions, HeldLock& lock) {
  const bool creates = mode == File::Mode::CreateNew || mode == File::Mode::CreateNewReadWrite;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd;
    do {
      fd = sys().open(posixPath.c_str(), openFlags(mode) | O_NONBLOCK, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return closeKeepingErrno(fd, errno);
    if (const int refused = refusedKind(st, mode); refused != 0) return closeKeepingErrno(fd, refused);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return closeKeepingErrno(fd, errno);
    if (mode == File::Mode::Read) return fd;
    if (lockWriterRange(fd, lock) == LockResult::InUse) return closeKeepingErrno(fd, EBUSY);
    if (!creates && !nameStillNames(posixPath, fd)) {
      sys().close(fd);
      lock.release();
      continue;
    }
    if (mode == File::Mode::CreateTruncate && st.st_size > 0 && sys().ftruncate(fd, 0) != 0) {
      const int err = errno;
      sys().close(fd);
      lock.release();
      errno = err;
      return -1;
    }
    return fd;
  }
  errno = EBUSY;
  return -1;
}

}  // namespace

File File::openPosix(const std::string& posixPath, Mode mode, unsigned permissions) {
  HeldLock lock;
  const int fd = openLocked(posixPath, mode, static_cast<mode_t>(permissions), lock);
  return fd < 0 ? File() : File(fd, std::move(lock));
}

int64_t File::read(void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = sys().read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

bool File::writeAll(const void* buffer, size_t n) {
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = sys().write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool File::seek(int64_t offset, int whence) { return sys().lseek(fd_, static_cast<off_t>(offset), whence) >= 0; }

int64_t File::tell() { return sys().lseek(fd_, 0, SEEK_CUR); }

int64_t File::size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::truncate(int64_t length) { return sys().ftruncate(fd_, static_cast<off_t>(length)) == 0; }

bool File::sync() { return sys().fsync(fd_) == 0; }

bool File::closeCheck() {
  const int copy = sys().dup(fd_);
  return copy >= 0 && sys().close(copy) == 0;
}

bool File::close() {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close reports an error: never retry.
  const bool closed = sys().close(fd) == 0;
  lock_.release();
  return closed;
}

int64_t fileLength(std::string_view windowsPathAnsi) {
  File f = File::open(windowsPathAnsi, File::Mode::Read);
  return f.isOpen() ? f.size() : -1;
}

}  // namespace vek::platform
