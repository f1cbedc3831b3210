// See lock_folder.h.
#include "platform/lock_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/private_folder.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

// `leaf` in the private folder `base` (made when missing), or -1.
int openInPrivate(const std::string& base, const std::string& leaf, bool createBase) {
  const int baseFd = openPrivateFolder(base, createBase);
  if (baseFd < 0) return -1;
  const int fd = openPrivateFolderAt(baseFd, leaf, true);
  sys().close(baseFd);
  return fd;
}

}  // namespace

LockFolder openLockFolder() {
  const std::string perUser = "/tmp/vek-" + std::to_string(::geteuid());
  if (const int fd = openInPrivate(perUser, "locks", true); fd >= 0) return {fd, perUser + "/locks"};
  // Never made: a runtime folder is the session manager's to make.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    if (const int fd = openInPrivate(runtime, "vek-locks", false); fd >= 0) {
      return {fd, std::string(runtime) + "/vek-locks"};
    }
  }
  const std::string cache = userCacheFolder();
  if (!cache.empty()) {
    if (const int fd = openInPrivate(cache + "/vek", "locks", true); fd >= 0) return {fd, cache + "/vek/locks"};
  }
  return {};
}

int reopenLockFolder(const std::string& path) { return openPrivateFolder(path, false); }

}  // namespace vek::platform
