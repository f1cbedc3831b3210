// The crash-safe replace on Win32: the new content goes into a hidden file
// beside the target, is flushed to the disk (FlushFileBuffers), and takes the
// target's place by ReplaceFileA (write-through), which swaps it in while the
// target's own writer still holds the target: that writer shares deleting
// (file.cpp), and keeps every other writer and replacer out. Where
// ReplaceFileA refuses, MoveFileExA(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH) is tried; either returns once the change is on the
// disk, so a crash leaves the old file or the new one.
#include "platform/replace_file.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "handle.h"
#include "platform/share_mode.h"

namespace vek::platform {
namespace {

constexpr std::string_view kMarker = ".vek-";

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process that made a hidden temporary, from its name; 0 for any other name.
DWORD ownerOf(std::string_view name) {
  if (name.empty() || name.front() != '.') return 0;
  const size_t at = name.rfind(kMarker);
  if (at == std::string_view::npos) return 0;
  const std::string rest(name.substr(at + kMarker.size()));
  char* end = nullptr;
  const unsigned long pid = std::strtoul(rest.c_str(), &end, 10);
  return end != rest.c_str() && *end == '-' ? static_cast<DWORD>(pid) : 0;
}

bool processIsGone(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool gone = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return gone;
}

bool copyFromStart(File& from, File& to) {
  if (!from.seek(0)) return false;
  std::string block(64 * 1024, '\0');
  for (;;) {
    const int64_t n = from.read(block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.writeAll(block.data(), static_cast<size_t>(n))) return false;
  }
}

}  // namespace

// Windows paths here name files, not chains of links.
std::string resolveSymlinks(std::string path) { return path; }

SiblingFile::~SiblingFile() {
  if (path_.empty()) return;
  if (!file_.isOpen() || nameStillNames(path_, file_.fd())) {
    file_.close();
    ::DeleteFileA(path_.c_str());
  }
}

bool SiblingFile::create(const std::string& targetPosix, mode_t /*mode*/) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = folderOf(targetPosix);
  removeStaleTemporaries(folder);
  const std::string stem =
      folder + "\\." + baseName(targetPosix) + std::string(kMarker) + std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + std::to_string(counter.fetch_add(1) + 1);
    file_ = File::openPosix(candidate, File::Mode::CreateNewReadWrite);
    if (file_.isOpen()) {
      path_ = candidate;
      ::SetFileAttributesA(candidate.c_str(), FILE_ATTRIBUTE_HIDDEN);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool SiblingFile::commitOver(const std::string& targetPosix, mode_t /*mode*/, const struct stat* /*like*/) {
  const DWORD targetAttributes = ::GetFileAttributesA(targetPosix.c_str());
  bool ok = file_.sync() && file_.close();
  if (ok && !::ReplaceFileA(targetPosix.c_str(), path_.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
    ok = ::MoveFileExA(path_.c_str(), targetPosix.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) {
    win32::setErrnoFromLastError();
    const int err = errno;
    ::DeleteFileA(path_.c_str());
    path_.clear();
    errno = err;
    return false;
  }
  path_.clear();
  // The new file was hidden; the target keeps the attributes it had.
  if (targetAttributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesA(targetPosix.c_str(), targetAttributes);
  return true;
}

bool replaceLockedFile(File& content, File& lockedTarget, const std::string& targetPosix) {
  if (!nameStillNames(targetPosix, lockedTarget.fd())) {
    errno = EBUSY;
    return false;
  }
  SiblingFile copy;
  if (!copy.create(targetPosix, 0)) return false;
  return copyFromStart(content, copy.file()) && copy.commitOver(targetPosix, 0, nullptr);
}

bool replaceLockedFile(File& content, File& lockedTarget, std::string_view targetWindowsAnsi) {
  const auto path = win32::ansiPath(targetWindowsAnsi);
  if (!path) {
    errno = ENOENT;
    return false;
  }
  return replaceLockedFile(content, lockedTarget, *path);
}

void removeStaleTemporaries(const std::string& folderPosix) {
  WIN32_FIND_DATAA entry{};
  HANDLE search = ::FindFirstFileA((folderPosix + "\\.*.vek-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD owner = ownerOf(entry.cFileName);
    if (owner == 0 || owner == ::GetCurrentProcessId() || !processIsGone(owner)) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ::DeleteFileA((folderPosix + "\\" + entry.cFileName).c_str());
  } while (::FindNextFileA(search, &entry));
  ::FindClose(search);
}

std::string folderOfWindowsPath(std::string_view windowsPathAnsi) {
  const auto path = win32::ansiPath(windowsPathAnsi);
  return path ? folderOf(*path) : std::string();
}

}  // namespace vek::platform
