// See replace_file.h.
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/path_map.h"
#include "platform/process_stamp.h"
#include "platform/share_mode.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

constexpr std::string_view kMarker = ".vek-";

std::string folderOf(const std::string& posix) {
  const auto slash = posix.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return posix.substr(0, slash);
}

std::string baseName(const std::string& posix) {
  const auto slash = posix.rfind('/');
  return slash == std::string::npos ? posix : posix.substr(slash + 1);
}

void syncFolder(const std::string& folder) {
  const int fd = sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  sys().fsync(fd);
  sys().close(fd);
}

bool copyFromStart(File& from, File& to) {
  if (!from.seek(0)) return false;
  static constexpr size_t kBlock = 1 << 16;
  std::string buffer(kBlock, '\0');
  for (;;) {
    const int64_t n = from.read(buffer.data(), kBlock);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.writeAll(buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// Writes over the locked target itself. Room for the whole new content is
// reserved before any old byte changes, so a full disk or a file size limit
// fails the copy with the target untouched; the new content then overwrites
// the old from the start and the file is cut to the new length.
bool copyInPlace(File& content, File& target) {
  const int64_t length = content.size();
  if (length < 0) return false;
  if (length > 0) {
    const int err = ::posix_fallocate(target.fd(), 0, static_cast<off_t>(length));
    if (err != 0) {
      errno = err;
      return false;
    }
  }
  // A close can be the first report of a failed write: the check closes a
  // duplicate, so the caller's own close of the target decides nothing.
  return target.seek(0) && copyFromStart(content, target) && target.truncate(length) && target.sync() &&
         target.closeCheck();
}

// The pid in a name `.<name>.vek-<pid>-<n>`; 0 when the name is not one.
pid_t ownerOf(std::string_view name) {
  if (name.empty() || name[0] != '.') return 0;
  const auto marker = name.rfind(kMarker);
  if (marker == std::string_view::npos) return 0;
  const std::string rest(name.substr(marker + kMarker.size()));
  char* end = nullptr;
  const long pid = std::strtol(rest.c_str(), &end, 10);
  if (pid <= 0 || end == rest.c_str() || *end != '-') return 0;
  char* last = nullptr;
  std::strtoul(end + 1, &last, 10);
  if (last == end + 1 || *last != '\0') return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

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

SiblingFile::~SiblingFile() {
  if (path_.empty()) return;
  // Only our own file: the name may have been taken over meanwhile.
  if (!file_.isOpen() || nameStillNames(path_, file_.fd())) sys().unlink(path_.c_str());
}

bool SiblingFile::create(const std::string& targetPosix, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = folderOf(targetPosix);
  removeStaleTemporaries(folder);
  const std::string stem =
      folder + "/." + baseName(targetPosix) + std::string(kMarker) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + std::to_string(counter.fetch_add(1) + 1);
    file_ = File::openPosix(candidate, File::Mode::CreateNewReadWrite, mode & 07777);
    if (file_.isOpen()) {
      path_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;  // EEXIST: a leftover of an earlier process with our number
  }
  return false;
}

bool SiblingFile::commitOver(const std::string& targetPosix, mode_t mode, const struct stat* like) {
  bool ok = file_.sync();
  if (ok && like != nullptr && ::fchown(file_.fd(), like->st_uid, like->st_gid) != 0) {
    // Only root may give a file away; keeping our own ownership is what a user's copy does.
  }
  ok = ok && ::fchmod(file_.fd(), mode & 07777) == 0;
  // A close can be the first report of a failed write.
  ok = ok && file_.closeCheck();
  // The name is checked while the descriptor still holds the file: a name
  // swapped for another file or a symlink is not renamed over the target.
  if (ok && !nameStillNames(path_, file_.fd())) {
    errno = EBUSY;
    ok = false;
  }
  struct stat st {};
  ok = ok && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  ok = ok && sys().rename(path_.c_str(), targetPosix.c_str()) == 0;
  // What the rename put in place must be what was written; a swap in the
  // moment between the check and the rename is reported, not hidden.
  if (ok && !nameStillNames(targetPosix, file_.fd())) {
    errno = EBUSY;
    path_.clear();
    file_.close();
    return false;
  }
  if (!ok) {
    const int err = errno;
    file_.close();
    if (!path_.empty()) sys().unlink(path_.c_str());
    path_.clear();
    errno = err;
    return false;
  }
  // The new content is in place, synced, and its close already checked: the
  // last close of it can no longer make the replace fail.
  file_.close();
  path_.clear();
  syncFolder(folderOf(targetPosix));
  return true;
}

bool replaceLockedFile(File& content, File& lockedTarget, const std::string& targetPosix) {
  const std::string targetPath = resolveSymlinks(targetPosix);
  struct stat targetStat {};
  if (::fstat(lockedTarget.fd(), &targetStat) != 0) return false;
  if (!nameStillNames(targetPath, lockedTarget.fd())) {
    errno = EBUSY;
    return false;
  }
  if (targetStat.st_nlink > 1) return copyInPlace(content, lockedTarget);
  const mode_t mode = targetStat.st_mode & 07777;
  SiblingFile copy;
  if (!copy.create(targetPath, mode | 0200)) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) return copyInPlace(content, lockedTarget);
    return false;
  }
  return copyFromStart(content, copy.file()) && copy.commitOver(targetPath, mode, &targetStat);
}

bool replaceLockedFile(File& content, File& lockedTarget, std::string_view targetWindowsAnsi) {
  auto posix = toPosixPath(targetWindowsAnsi);
  if (!posix) {
    errno = ENOENT;
    return false;
  }
  return replaceLockedFile(content, lockedTarget, *posix);
}

void removeStaleTemporaries(const std::string& folderPosix) {
  DIR* dir = ::opendir(folderPosix.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    const pid_t owner = ownerOf(entry->d_name);
    if (owner == 0 || owner == ::getpid() || !processHasEnded(owner)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    sys().unlink((folderPosix + "/" + entry->d_name).c_str());
  }
  ::closedir(dir);
}

std::string folderOfWindowsPath(std::string_view windowsPathAnsi) {
  auto posix = toPosixPath(windowsPathAnsi);
  return posix ? folderOf(resolveSymlinks(*posix)) : std::string();
}

}  // namespace vek::platform
