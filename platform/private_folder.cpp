// See private_folder.h.
#include "platform/private_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

// Returns -1 so that a caller can report and return in one statement. `check` may be null, and its
// owner and mode are filled in only when a stat result is passed.
int fail(PrivateCheck* check, PrivateFault fault, int error, const struct stat* st = nullptr) {
  if (check != nullptr) {
    check->fault = fault;
    check->error = error;
    if (st != nullptr) {
      check->owner = st->st_uid;
      check->mode = st->st_mode & 07777;
    }
  }
  return -1;
}

// Makes the parents only: "/a/b/c" gives "/a" and "/a/b", the search starting at 1 to skip the
// root slash. Results are ignored because an existing level fails too; a level that is really
// absent makes the caller's own mkdirat or openat fail.
void makeLevels(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    sys().mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

}  // namespace

int openPrivateFolderAt(int parentFd, const std::string& name, bool create, PrivateCheck* check) {
  // A name that already exists is no failure here; the checks on the opened descriptor judge it.
  if (create && ::mkdirat(parentFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(check, PrivateFault::Missing, errno);
  }
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since fstatat may overwrite errno.
    const int err = errno;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return fail(check, PrivateFault::NotAFolder, err, &st);
    }
    return fail(check, PrivateFault::Missing, err);
  }
  struct stat st {};
  PrivateFault fault = PrivateFault::None;
  if (::fstat(fd, &st) != 0) {
    fault = PrivateFault::Missing;
  } else if (st.st_uid != ::geteuid()) {
    // Mode 0755 passes, while 0775 leaves 020 under the mask and is refused.
    fault = PrivateFault::OtherOwner;
  } else if ((st.st_mode & 022) != 0) {
    fault = PrivateFault::WritableByOthers;
  }
  if (fault != PrivateFault::None) {
    sys().close(fd);
    return fail(check, fault, 0, &st);
  }
  if (check != nullptr) *check = PrivateCheck{PrivateFault::None, st.st_uid, st.st_mode & 07777, 0};
  return fd;
}

int openPrivateFolder(const std::string& path, bool create, PrivateCheck* check) {
  if (path.empty()) return fail(check, PrivateFault::Missing, ENOENT);
  if (create) makeLevels(path);
  return openPrivateFolderAt(AT_FDCWD, path, create, check);
}

std::string userCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
  struct passwd entry {};
  struct passwd* user = nullptr;
  char buffer[4096];
  // A user without an entry gives 0 and a null `user`. The entry's strings lie in `buffer`, so the
  // result must be a copy.
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &user) != 0 || user == nullptr) return {};
  if (user->pw_dir == nullptr || user->pw_dir[0] != '/') return {};
  return std::string(user->pw_dir) + "/.cache";
}

}  // namespace vek::platform
