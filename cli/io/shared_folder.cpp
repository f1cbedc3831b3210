// See shared_folder.h.
#include "cli/io/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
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

int createAt(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
}

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts the file at `hidden` under `path` unless something is there; false
// with errno (EEXIST: something is).
bool publish(const std::string& hidden, const std::string& path) {
  if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link does the same.
  if (::link(hidden.c_str(), path.c_str()) != 0) return false;
  ::unlink(hidden.c_str());
  return true;
}

// A new file at `path`, made under a hidden name beside it (named after this
// process, as the rewrites' temporaries are, so that a killed vek's is
// swept) and handed to `prepare` there, then moved to the name that nothing
// holds yet: the name never shows a file `prepare` has not seen.
int createPrepared(const std::string& path, const std::function<void(const std::string&)>& prepare) {
  static unsigned counter = 0;
  const std::string stem = folderOf(path) + "/." + baseName(path) + ".vek-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hidden = stem + std::to_string(++counter);
    const int fd = createAt(hidden);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    prepare(hidden);
    if (publish(hidden, path)) return fd;
    const int err = errno;
    ::unlink(hidden.c_str());
    ::close(fd);
    if (err != EEXIST && err != EPERM && err != EXDEV) {
      errno = err;
      return -1;
    }
    // EEXIST: made by another meanwhile; EPERM: no links here either.
    if (err != EEXIST) return createAt(path);
    errno = EEXIST;
    return -1;
  }
  return createAt(path);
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

OutputOpen openOutputFile(const std::string& posixPath, const std::string& shown,
                          const std::function<void(const std::string&)>& prepareNew) {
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
    int fd = prepareNew ? createPrepared(out.path, prepareNew) : createAt(out.path);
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
