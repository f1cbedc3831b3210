#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/path_map.h"
#include "platform/sys_calls.h"

namespace vek::platform {

File::~File() {
  if (fd_ >= 0) sys().close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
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
  const bool creates = mode == File::Mode::CreateTruncate || mode == File::Mode::CreateNew;
  if (!creates && !S_ISREG(st.st_mode)) return EINVAL;
  return 0;
}

}  // namespace

File File::openPosix(const std::string& posixPath, Mode mode, unsigned permissions) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::CreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Mode::ReadWriteExisting: flags |= O_RDWR; break;
    case Mode::AppendExisting: flags |= O_WRONLY | O_APPEND; break;
  }
  // O_NONBLOCK only for the open itself: opening a FIFO would otherwise wait
  // for its other end, for ever.
  int fd;
  do {
    fd = sys().open(posixPath.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return File();
  struct stat st {};
  const int refused = ::fstat(fd, &st) != 0 ? errno : refusedKind(st, mode);
  if (refused != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int err = refused != 0 ? refused : errno;
    sys().close(fd);
    errno = err;
    return File();
  }
  return File(fd);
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

bool File::seek(int64_t offset, int whence) {
  return sys().lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

int64_t File::tell() { return sys().lseek(fd_, 0, SEEK_CUR); }

int64_t File::size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::truncate(int64_t length) { return sys().ftruncate(fd_, static_cast<off_t>(length)) == 0; }

bool File::sync() { return sys().fsync(fd_) == 0; }

bool File::close() {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close reports an error: never retry.
  return sys().close(fd) == 0;
}

int64_t fileLength(std::string_view windowsPathAnsi) {
  File f = File::open(windowsPathAnsi, File::Mode::Read);
  return f.isOpen() ? f.size() : -1;
}

}  // namespace vek::platform
