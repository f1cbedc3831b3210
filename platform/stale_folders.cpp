// See stale_folders.h.
#include "platform/stale_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process_stamp.h"

namespace vek::platform {
namespace {

// Deeper than any folder the program makes; a bound, so that a crafted tree
// cannot run the stack out.
constexpr int kMaxDepth = 16;

std::vector<std::string> entriesOf(int folderFd) {
  std::vector<std::string> names;
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return names;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return names;
  }
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the folder `name` in `parentFd` without following a symlink, and
// only when it is still the folder that `seen` described.
int openFolderAt(int parentFd, const std::string& name, const struct stat& seen) {
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || !sameFile(now, seen)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void removeFolderAt(int parentFd, const std::string& name, const struct stat& seen, int depth);

void clearFolder(int folderFd, int depth) {
  for (const std::string& name : entriesOf(folderFd)) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) removeFolderAt(folderFd, name, st, depth + 1);
    } else {
      ::unlinkat(folderFd, name.c_str(), 0);  // a symlink goes itself, its target stays
    }
  }
}

void removeFolderAt(int parentFd, const std::string& name, const struct stat& seen, int depth) {
  const int fd = openFolderAt(parentFd, name, seen);
  if (fd < 0) return;
  clearFolder(fd, depth);
  ::close(fd);
  ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

void removeStaleFolders(const std::string& parentPosix, std::string_view prefix) {
  const int parentFd = ::open(parentPosix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return;
  for (const std::string& name : entriesOf(parentFd)) {
    const auto stamp = stampInName(name, prefix);
    if (!stamp) continue;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!processHasEnded(*stamp)) continue;
    removeFolderAt(parentFd, name, st, 0);
  }
  ::close(parentFd);
}

}  // namespace vek::platform
