/*
 * Walks a folder path from the root one name at a time, looking at levels with lstat and stopping
 * at the first fault. Names still to visit wait in a queue; a symlink on the way puts its target's
 * names at the front, so they pass the same checks. Levels above the folder are judged by
 * levelAboveFault, the folder itself by the stricter folderFault at the end.
 */
#include "platform/folder_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>

#include "platform/path_map.h"

namespace vek::platform {
namespace {

// Linux gives up after 40 links on one lookup; so do we.
constexpr int kMaxLinks = 40;

// Empty parts and "." are dropped, so "/a//./b/" gives a, b. ".." is kept, because its meaning
// depends on the symlinks resolved before it.
std::deque<std::string> componentsOf(std::string_view path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder) {
  const auto slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

bool userOrRoot(uid_t owner) { return owner == ::geteuid() || owner == 0; }

FolderFault levelAboveFault(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return FolderFault::NotAFolder;
  if (!userOrRoot(st.st_uid)) return FolderFault::OtherOwner;
  // Mode 01777 passes here through the sticky bit, 0775 does not; folderFault refuses both.
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) return FolderFault::WritableByOthers;
  return FolderFault::None;
}

FolderFault folderFault(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FolderFault::SymbolicLink;
  if (!S_ISDIR(st.st_mode)) return FolderFault::NotAFolder;
  if (st.st_uid != ::geteuid()) return FolderFault::OtherOwner;
  if ((st.st_mode & 022) != 0) return FolderFault::WritableByOthers;
  return FolderFault::None;
}

FolderCheck result(FolderFault fault, std::string level, bool atFolder, const struct stat* st) {
  FolderCheck check;
  check.fault = fault;
  check.level = std::move(level);
  check.atFolder = atFolder;
  if (st != nullptr) {
    check.mode = st->st_mode & 07777;
    check.owner = st->st_uid;
  }
  return check;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return {};
  return std::string(cwd) + "/" + path;
}

}  // namespace

FolderCheck checkFolderChain(const std::string& posixFolder) {
  const std::string start = absolute(posixFolder);
  if (start.empty()) return result(FolderFault::Missing, posixFolder, true, nullptr);
  std::deque<std::string> rest = componentsOf(start);
  std::string current = "/";
  struct stat st {};
  if (::lstat("/", &st) != 0) return result(FolderFault::Missing, "/", rest.empty(), nullptr);
  // With no names left the root is the folder itself and is judged by folderFault below.
  if (!rest.empty() && levelAboveFault(st) != FolderFault::None) {
    return result(levelAboveFault(st), "/", false, &st);
  }
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    // `current` holds no symlink here, since links are replaced by their targets, so cutting off
    // its last name gives the real parent.
    if (name == "..") {  // the level above was checked on the way down
      current = parentOf(current);
      continue;
    }
    const std::string next = join(current, name);
    const bool last = rest.empty();
    if (::lstat(next.c_str(), &st) != 0) return result(FolderFault::Missing, next, last, nullptr);
    if (S_ISLNK(st.st_mode) && !last) {
      if (!userOrRoot(st.st_uid)) return result(FolderFault::ForeignLink, next, false, &st);
      // The count covers the whole walk; without it a link to itself would refill the queue for
      // ever.
      if (++links > kMaxLinks) return result(FolderFault::LinkLoop, next, false, &st);
      char target[PATH_MAX];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      if (n <= 0) return result(FolderFault::Missing, next, false, &st);
      const std::string_view text(target, static_cast<size_t>(n));
      const auto parts = componentsOf(text);
      // For "/a/link/b" where link points to "c/d", the queue becomes c, d, b and `current` stays
      // "/a"; an absolute target restarts from the root.
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (text[0] == '/') current.assign(1, '/');
      continue;
    }
    if (!last && levelAboveFault(st) != FolderFault::None) {
      return result(levelAboveFault(st), next, false, &st);
    }
    current = next;
  }
  // After ".." `st` still describes the level that was left, so the final one is looked at again.
  if (::lstat(current.c_str(), &st) != 0) return result(FolderFault::Missing, current, true, nullptr);
  return result(folderFault(st), current, true, &st);
}

bool isTrustedFolder(std::string_view windowsPathAnsi) {
  auto posix = toPosixPath(windowsPathAnsi);
  return posix && !posix->empty() && checkFolderChain(*posix).trusted();
}

}  // namespace vek::platform
