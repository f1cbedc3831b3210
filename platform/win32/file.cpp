// File on CreateFileA. The share modes are Windows' own: a writer shares
// reading (and deleting, so that the tag writers' crash-safe replace can
// rename over the file they hold) but never writing, so a second writer, and
// any replace that opens its target for writing first, fails with a sharing
// violation (EBUSY) while the first one holds the file. Readers share with
// readers, writers and replacers alike.
#include "platform/file.h"

#include <io.h>

#include <cerrno>
#include <utility>

#include "handle.h"

namespace vek::platform {
namespace {

using win32::handleOf;

struct OpenRequest {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

OpenRequest requestFor(File::Mode mode) {
  constexpr DWORD kWriterShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
  switch (mode) {
    case File::Mode::Read: return {GENERIC_READ, win32::kShareAll, OPEN_EXISTING};
    case File::Mode::CreateTruncate: return {GENERIC_WRITE, kWriterShare, OPEN_ALWAYS};
    case File::Mode::CreateNew: return {GENERIC_WRITE, kWriterShare, CREATE_NEW};
    case File::Mode::CreateNewReadWrite: return {GENERIC_READ | GENERIC_WRITE, kWriterShare, CREATE_NEW};
    case File::Mode::ReadWriteExisting: return {GENERIC_READ | GENERIC_WRITE, kWriterShare, OPEN_EXISTING};
    case File::Mode::AppendExisting: return {FILE_APPEND_DATA | SYNCHRONIZE, kWriterShare, OPEN_EXISTING};
  }
  return {GENERIC_READ, win32::kShareAll, OPEN_EXISTING};
}

bool creates(File::Mode mode) {
  return mode == File::Mode::CreateTruncate || mode == File::Mode::CreateNew || mode == File::Mode::CreateNewReadWrite;
}

int failWith(HANDLE handle, int err) {
  ::CloseHandle(handle);
  errno = err;
  return -1;
}

// Opens with the share mode of `mode`; -1 with errno on failure. A folder is
// refused (EISDIR); an existing file to read or change must be a disk file.
// A truncation comes only once the open holds the file.
int openHandle(const std::string& path, File::Mode mode) {
  const OpenRequest r = requestFor(mode);
  HANDLE h = ::CreateFileA(path.c_str(), r.access, r.share, nullptr, r.disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
    } else {
      win32::setErrnoFromLastError();
    }
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return failWith(h, EISDIR);
  }
  if (!creates(mode) && ::GetFileType(h) != FILE_TYPE_DISK) return failWith(h, EINVAL);
  if (mode == File::Mode::CreateTruncate && !::SetEndOfFile(h)) {
    win32::setErrnoFromLastError();
    return failWith(h, errno);
  }
  return win32::adoptHandle(h, mode == File::Mode::Read);
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::_close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), lock_(std::move(other.lock_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

File File::open(std::string_view windowsPathAnsi, Mode mode) {
  const auto path = win32::ansiPath(windowsPathAnsi);
  if (!path) {
    errno = ENOENT;
    return File();
  }
  return openPosix(*path, mode);
}

// The system's own path form is the Windows one: the same open.
File File::openPosix(const std::string& posixPath, Mode mode, unsigned /*permissions*/) {
  const int fd = openHandle(posixPath, mode);
  return fd < 0 ? File() : File(fd, HeldLock());
}

int64_t File::read(void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!::ReadFile(handleOf(fd_), p + done, want, &got, nullptr)) {
      win32::setErrnoFromLastError();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool File::writeAll(const void* buffer, size_t n) {
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD put = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!::WriteFile(handleOf(fd_), p + done, want, &put, nullptr)) {
      win32::setErrnoFromLastError();
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += put;
  }
  return true;
}

bool File::seek(int64_t offset, int whence) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  const DWORD method = whence == 1 ? FILE_CURRENT : whence == 2 ? FILE_END : FILE_BEGIN;
  if (::SetFilePointerEx(handleOf(fd_), to, nullptr, method)) return true;
  errno = EINVAL;
  return false;
}

int64_t File::tell() {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handleOf(fd_), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

int64_t File::size() {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(handleOf(fd_), &length)) return -1;
  return length.QuadPart;
}

bool File::truncate(int64_t length) {
  const int64_t at = tell();
  if (at < 0 || !seek(length) || !::SetEndOfFile(handleOf(fd_))) {
    win32::setErrnoFromLastError();
    return false;
  }
  return seek(at);
}

bool File::sync() {
  if (::FlushFileBuffers(handleOf(fd_))) return true;
  win32::setErrnoFromLastError();
  return false;
}

// Windows reports a failed write at the write itself: the close has nothing
// more to tell.
bool File::closeCheck() { return fd_ >= 0; }

bool File::close() {
  if (fd_ < 0) return true;
  return ::_close(std::exchange(fd_, -1)) == 0;
}

int64_t fileLength(std::string_view windowsPathAnsi) {
  File f = File::open(windowsPathAnsi, File::Mode::Read);
  return f.isOpen() ? f.size() : -1;
}

}  // namespace vek::platform
