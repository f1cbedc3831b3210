#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/path_map.h"
#include "platform/sys_calls.h"
#include "platform/win32_types.h"

namespace vek::platform {
namespace {

std::string stripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string baseName(const std::string& posix) {
  const std::string p = stripTrailingSlashes(posix);
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string folderOf(const std::string& posix) {
  const auto slash = posix.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return posix.substr(0, slash);
}

// Follows a chain of symlinks to the file they finally name (which may not
// exist yet); gives up after a bounded number of links.
std::string resolveSymlinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return path;
    std::string link(buffer, static_cast<size_t>(n));
    path = link.front() == '/' ? link : folderOf(path) + "/" + link;
  }
  return path;
}

void syncFolder(const std::string& folder) {
  const int fd = sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  sys().fsync(fd);
  sys().close(fd);
}

bool copyContents(File& from, File& to) {
  static constexpr size_t kBlock = 1 << 16;
  std::string buffer(kBlock, '\0');
  for (;;) {
    const int64_t n = from.read(buffer.data(), kBlock);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.writeAll(buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// Creates a new file beside `target`, named after it; empty on failure.
std::string createSibling(const std::string& target, mode_t mode, File& out) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string folder = folderOf(target);
  const std::string stem = "." + baseName(target) + ".vek-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "/" + stem + std::to_string(random() % 1000000000ull);
    out = File::openPosix(candidate, File::Mode::CreateNew, mode & 07777);
    if (out.isOpen()) return candidate;
    if (errno != EEXIST) return {};
  }
  return {};
}

// Writes over the target itself, for a target with other hard links or in a
// folder that refuses new files. Room for the whole new content is reserved
// before any old byte changes, so a full disk or a file size limit fails the
// copy with the target untouched; the new content then overwrites the old
// from the start and the file is cut to the new length.
bool copyInPlace(File& source, int64_t sourceLength, const std::string& target) {
  File out = File::openPosix(target, File::Mode::ReadWriteExisting);
  if (!out.isOpen()) return false;
  if (sourceLength > 0) {
    const int err = ::posix_fallocate(out.fd(), 0, static_cast<off_t>(sourceLength));
    if (err != 0) {
      errno = err;
      return false;
    }
  }
  if (!copyContents(source, out) || !out.truncate(sourceLength) || !out.sync()) return false;
  return out.close();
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
  if (!posix || ::stat(posix->c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string name = baseName(*posix);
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
    mode &= ~static_cast<mode_t>(0222);
  } else if ((mode & 0222) == 0) {
    mode |= 0200;
  }
  return mode == (st.st_mode & 07777) || ::chmod(posix->c_str(), mode) == 0;
}

bool DeleteFileA(std::string_view path) {
  auto posix = toPosixPath(path);
  struct stat st {};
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

  const std::string targetPath = resolveSymlinks(*targetMapped);
  struct stat targetStat {};
  const bool targetExists = ::stat(targetPath.c_str(), &targetStat) == 0;
  if (targetExists && failIfExists) {
    errno = EEXIST;
    return false;
  }
  if (targetExists && (S_ISDIR(targetStat.st_mode) ||
                       (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino))) {
    errno = targetExists && S_ISDIR(targetStat.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (targetExists && targetStat.st_nlink > 1) return copyInPlace(source, sourceStat.st_size, targetPath);

  const mode_t mode = (targetExists ? targetStat.st_mode : sourceStat.st_mode) & 07777;
  File copy;
  const std::string temporary = createSibling(targetPath, mode | 0200, copy);
  if (temporary.empty()) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      return targetExists && copyInPlace(source, sourceStat.st_size, targetPath);
    }
    return false;
  }
  // The copy goes on every way out but the rename, an exception's included.
  struct RemoveUnlessPlaced {
    const std::string& path;
    bool placed = false;
    ~RemoveUnlessPlaced() {
      if (placed) return;
      const int err = errno;
      sys().unlink(path.c_str());
      errno = err;
    }
  } guard{temporary};
  bool ok = copyContents(source, copy) && copy.sync();
  if (ok && targetExists && ::fchown(copy.fd(), targetStat.st_uid, targetStat.st_gid) != 0) {
    // Only root may give a file away; keeping our own ownership is what a user's copy does.
  }
  ok = ok && ::fchmod(copy.fd(), mode) == 0;
  ok = copy.close() && ok;
  ok = ok && sys().rename(temporary.c_str(), targetPath.c_str()) == 0;
  if (!ok) return false;
  guard.placed = true;
  syncFolder(folderOf(targetPath));
  return true;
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

bool isPrivateFolder(std::string_view path) {
  auto posix = toPosixPath(path);
  struct stat st {};
  if (!posix || ::lstat(stripTrailingSlashes(*posix).c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace vek::platform
