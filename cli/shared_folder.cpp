// See shared_folder.h.
#include "cli/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vek::cli {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// A name that changes under the look (a link put there, a file removed) is
// looked at again, a few times.
constexpr int kAttempts = 8;

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when a file or link of `owner` in `folder` is another user's in a
// shared sticky folder: the folder is sticky, group or others may write it,
// and `owner` is neither this user nor the folder's owner.
bool foreignInSharedFolder(const std::string& folder, uid_t owner) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return shared && owner != ::geteuid() && owner != st.st_uid;
}

// Where a link leads, as a path (relative targets from the link's folder);
// empty when it cannot be read.
std::string linkTarget(const std::string& link) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  const std::string target(buffer.data(), static_cast<size_t>(n));
  return target.front() == '/' ? target : folderOf(link) + "/" + target;
}

std::string linkRefusal(const std::string& shown, const std::string& link, bool first) {
  if (first) return "'" + shown + "' is a symbolic link of another user in a shared folder; not followed";
  return "'" + shown + "' leads to '" + link + "', a symbolic link of another user in a shared folder; not followed";
}

std::string fileRefusal(const std::string& shown) {
  return "'" + shown + "' is a file of another user in a shared folder; not written";
}

int closeKeepingErrno(int fd) {
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

FollowedPath followOwnLinks(const std::string& posixPath, const std::string& shown) {
  std::string path = posixPath;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path, {}};
    if (foreignInSharedFolder(folderOf(path), st.st_uid)) return {path, linkRefusal(shown, path, hop == 0)};
    std::string next = linkTarget(path);
    if (next.empty()) return {path, {}};
    path = std::move(next);
  }
  return {path, {}};  // a loop: the open's own ELOOP says so
}

OutputOpen openOutputFile(const std::string& posixPath, const std::string& shown) {
  OutputOpen out;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FollowedPath followed = followOwnLinks(posixPath, shown);
    out.path = followed.path;
    if (!followed.refusal.empty()) {
      out.refusal = followed.refusal;
      return out;
    }
    // Made new, or else opened as the file that is there: never through a
    // link put at the name after the look.
    int fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
      out.fd = fd;
      out.created = true;
      return out;
    }
    if (errno != EEXIST) {
      out.error = errno;
      return out;
    }
    fd = ::open(out.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) fd = closeKeepingErrno(fd);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // removed, or a link now: look again
      out.error = errno;
      // Not to be opened (a file of another user, say): its owner still
      // decides the refusal.
      if (::lstat(out.path.c_str(), &st) == 0 && foreignInSharedFolder(folderOf(out.path), st.st_uid)) {
        out.refusal = fileRefusal(shown);
      }
      return out;
    }
    if (S_ISREG(st.st_mode) && foreignInSharedFolder(folderOf(out.path), st.st_uid)) {
      ::close(fd);
      out.refusal = fileRefusal(shown);
      return out;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);  // a folder, a FIFO, a device: the writer's own answer
      return out;
    }
    out.fd = fd;
    return out;
  }
  out.error = EBUSY;
  return out;
}

}  // namespace vek::cli
