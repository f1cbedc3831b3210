/*
 * Carries out Win32-style folder, attribute, delete, copy and rename calls with POSIX ones, after
 * path_map.h has turned the Windows path into a POSIX path. Failure comes back as the return value
 * alone. CopyFileA takes one of two routes: an existing target is opened and locked, then handed
 * to replaceLockedFile, while a new one is built in a SiblingFile and committed. sameFile and
 * sameFileName take native paths and skip the mapping. No state is kept between calls.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/path_map.h"
#include "platform/replace_file.h"
#include "platform/share_mode.h"
#include "platform/sys_calls.h"
#include "platform/win32_types.h"

namespace vek::platform {
namespace {

// Stops at one character, so "/" survives while "/a//" becomes "/a".
std::string stripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "/a/.b/" gives ".b"; the root gives an empty name.
std::string baseName(const std::string& posix) {
  const std::string p = stripTrailingSlashes(posix);
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Expects trailing slashes to be gone already: "/a/b" gives "/a", but "/a/b/" would give "/a/b".
std::string folderOf(const std::string& posix) {
  const auto slash = posix.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return posix.substr(0, slash);
}

// Makes a finished rename durable. It is best effort: the rename can't be undone here, so failures
// aren't reported.
void syncFolder(const std::string& folder) {
  const int fd = sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  sys().fsync(fd);
  sys().close(fd);
}

}  // namespace

bool CreateDirectoryA(std::string_view path, mode_t mode) {
  auto mapped = mapWindowsPath(path);
  if (!mapped || mapped->isNetworkServerOrShare) return false;
  return sys().mkdir(stripTrailingSlashes(mapped->path).c_str(), mode) == 0;
}

uint32_t GetFileAttributesA(std::string_view path) {
  auto posix = toPosixPath(path);
  struct stat st {};
  // stat follows symlinks, so a dangling link counts as nothing there.
  if (!posix || ::stat(posix->c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string name = baseName(*posix);
  // "." and ".." start with a dot but name folders, not hidden entries.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool SetFileAttributesA(std::string_view path, uint32_t attributes) {
  auto posix = toPosixPath(path);
  struct stat st {};
  if (!posix || ::stat(posix->c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    // Clearing read-only later doesn't restore every bit: 0666 becomes 0444, then 0644.
    mode &= ~static_cast<mode_t>(0222);
  } else if ((mode & 0222) == 0) {
    mode |= 0200;
  }
  // An unchanged mode succeeds without chmod, which would fail for a file the user doesn't own.
  return mode == (st.st_mode & 07777) || ::chmod(posix->c_str(), mode) == 0;
}

bool DeleteFileA(std::string_view path) {
  auto posix = toPosixPath(path);
  struct stat st {};
  // lstat looks at the link itself, so a symlink to a folder can be deleted.
  if (!posix || ::lstat(posix->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return sys().unlink(posix->c_str()) == 0;
}

bool CopyFileA(std::string_view existing, std::string_view target, bool failIfExists) {
  auto sourcePath = toPosixPath(existing);
  auto targetMapped = toPosixPath(target);
  if (!sourcePath || !targetMapped) return false;
  File source = File::openPosix(*sourcePath, File::Mode::Read);
  if (!source.isOpen()) return false;
  struct stat sourceStat {};
  if (::fstat(source.fd(), &sourceStat) != 0) return false;

  // Work on the file behind a symlink, so that the commit doesn't replace the link.
  const std::string targetPath = resolveSymlinks(*targetMapped);
  struct stat targetStat {};
  const bool targetExists = ::stat(targetPath.c_str(), &targetStat) == 0;
  if (targetExists && failIfExists) {
    errno = EEXIST;
    return false;
  }
  // Device and inode also catch a copy onto itself through a hard link or symlink.
  if (targetExists && (S_ISDIR(targetStat.st_mode) ||
                       (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino))) {
    errno = targetExists && S_ISDIR(targetStat.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (targetExists) {
    // A replace is a write: it waits for no writer and admits none.
    File locked = File::openPosix(targetPath, File::Mode::ReadWriteExisting);
    if (!locked.isOpen()) return false;
    if (!replaceLockedFile(source, locked, targetPath)) return false;
    locked.close();  // its writes, if any, were synced and checked
    return true;
  }
  SiblingFile copy;
  const mode_t mode = sourceStat.st_mode & 07777;
  // The owner's write bit is only for the working copy: a 0444 source is created as 0644, and
  // commitOver gets 0444.
  if (!copy.create(targetPath, mode | 0200)) return false;
  for (;;) {
    char buffer[1 << 14];
    const int64_t n = source.read(buffer, sizeof buffer);
    // Returning early leaves the copy uncommitted.
    if (n < 0) return false;
    if (n == 0) break;
    if (!copy.file().writeAll(buffer, static_cast<size_t>(n))) return false;
  }
  return copy.commitOver(targetPath, mode, nullptr);
}

bool MoveFileExA(std::string_view from, std::string_view to, uint32_t flags) {
  auto fromPath = toPosixPath(from);
  auto toPath = toPosixPath(to);
  if (!fromPath || !toPath) return false;
  struct stat st {};
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(toPath->c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  // A replace waits for no writer of the file it replaces; a file this user
  // may not write is replaced unlocked, as the folder allows.
  File locked;
  // The lock object outlives this block, so it is still held during the rename.
  if ((flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(toPath->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    locked = File::openPosix(*toPath, File::Mode::ReadWriteExisting);
    if (!locked.isOpen() && errno == EBUSY) return false;
  }
  if (sys().rename(fromPath->c_str(), toPath->c_str()) != 0) return false;
  syncFolder(folderOf(stripTrailingSlashes(*toPath)));
  return true;
}

uint32_t linkCount(std::string_view path) {
  auto posix = toPosixPath(path);
  struct stat st {};
  if (!posix || ::stat(posix->c_str(), &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_nlink);
}

std::optional<bool> sameFile(std::string_view a, std::string_view b) {
  struct stat sa {
  }, sb{};
  // The views need not end in a null byte, so each is copied into a string for stat.
  if (::stat(std::string(a).c_str(), &sa) != 0 || ::stat(std::string(b).c_str(), &sb) != 0) return std::nullopt;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

}  // namespace vek::platform
