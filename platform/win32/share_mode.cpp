// On Windows the share modes are the files' own (file.cpp): an open for
// writing holds its file by the share mode it was opened with, so the writer
// range needs no lock of its own. The session byte is a real byte-range lock
// (LockFileEx), which Windows, too, keeps per open handle.
#include "platform/share_mode.h"

#include <utility>

#include <io.h>
#include <windows.h>

#include "handle.h"

namespace vek::platform {
namespace {

LockResult lockByte(HANDLE handle, off_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at));
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return LockResult::Locked;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::InUse : LockResult::Unsupported;
}

}  // namespace

// Windows keeps every lock with the file itself, where only those who may
// open the file can take part: no lock file is held beside it.
HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) fd_ = std::exchange(other.fd_, -1);
  return *this;
}

void HeldLock::release() { fd_ = -1; }

LockResult lockWriterRange(int fd, HeldLock&) {
  return win32::handleOf(fd) == INVALID_HANDLE_VALUE ? LockResult::Unsupported : LockResult::Locked;
}

LockResult lockSessionByte(int fd, HeldLock&) { return lockByte(win32::handleOf(fd), kSessionByte); }

std::string lockFilePath(const std::string&) { return {}; }

// A writer keeps others from opening the file for writing: an open that
// asks for writing and is refused by sharing tells that one holds it.
bool writerHoldsFile(const std::string& posixPath) {
  HANDLE h = ::CreateFileA(posixPath.c_str(), GENERIC_WRITE, win32::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

LockResult SessionLock::acquire(const std::string& posixPath) {
  release();
  HANDLE h = ::CreateFileA(posixPath.c_str(), GENERIC_READ | GENERIC_WRITE, win32::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LockResult::Unsupported;
  const LockResult result = lockByte(h, kSessionByte);
  if (result != LockResult::Locked) {
    ::CloseHandle(h);
    return result;
  }
  fd_ = win32::adoptHandle(h, false);
  return fd_ >= 0 ? LockResult::Locked : LockResult::Unsupported;
}

void SessionLock::release() {
  if (fd_ < 0) return;
  ::_close(fd_);
  fd_ = -1;
}

bool nameStillNames(const std::string& posixPath, int fd) {
  const auto held = win32::identityOf(win32::handleOf(fd));
  if (!held) return false;
  HANDLE h = ::CreateFileA(posixPath.c_str(), 0, win32::kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const auto named = win32::identityOf(h);
  ::CloseHandle(h);
  return named && *named == *held;
}

}  // namespace vek::platform
