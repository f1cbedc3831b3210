// See private_temp.h.
#include "cli/private_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <vek/file_sharing.h>

namespace vek::cli {

// Keeps one temporary folder per object, made on first need and removed with its files when the
// object goes, and copies bytes between descriptors in loops that a signal can end. pathFor and
// create go through make, so the folder exists before a name in it is handed out. While an
// InterruptWatch lives, its handler only sets a process-wide flag; copyAll and writeAll look at
// that flag and return "interrupted" as an ordinary error, which leaves callers the chance to
// clean up.
PrivateTempDir::~PrivateTempDir() { clear(); }

void PrivateTempDir::clear() {
  if (folder_.empty()) return;
  // Only the files vek made are in it; remove whatever is there.
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // Flag 0 unlinks files but no subfolders, and rmdir below needs an empty folder, so only
      // plain files belong in here.
      if (name != "." && name != "..") unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
  }
  rmdir(folder_.c_str());
  folder_.clear();
}

namespace {

constexpr char kFolderPrefix[] = "vek-";

}  // namespace

void PrivateTempDir::removeLeftByEndedRuns() { vek::removeStaleFolders(g_get_tmp_dir(), kFolderPrefix); }

std::string PrivateTempDir::make() {
  if (!folder_.empty()) return {};
  // removeLeftByEndedRuns searches by the same prefix, so the two must stay in step.
  std::string pattern = std::string(g_get_tmp_dir()) + "/" + kFolderPrefix + vek::processStamp() + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    return "cannot make a temporary folder in " + std::string(g_get_tmp_dir()) + ": " + std::strerror(errno);
  }
  folder_ = buffer.data();
  return {};
}

std::optional<std::string> PrivateTempDir::pathFor(const std::string& name, std::string& error) {
  error = make();
  if (!error.empty()) return std::nullopt;
  return file(name);
}

int PrivateTempDir::create(const std::string& name, std::string& error) {
  std::optional<std::string> path = pathFor(name, error);
  if (!path) return -1;
  // O_EXCL makes an existing name an error, a symbolic link included, so nothing already there is
  // opened or truncated.
  int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) error = "cannot create " + *path + ": " + std::strerror(errno);
  return fd;
}

void PrivateTempDir::remove(const std::string& name) {
  if (!folder_.empty()) unlink((folder_ + "/" + name).c_str());
}

namespace {

std::atomic<bool> gInterrupted{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gSaved[3];

void onInterrupt(int) { gInterrupted.store(true); }

bool writeAll(int fd, const char* data, std::size_t size, std::string& error) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      if (gInterrupted.load()) {
        error = "interrupted";
        return false;
      }
      continue;
    }
    if (n <= 0) {
      error = std::strerror(errno);
      return false;
    }
    // A write may take only part: of 65536 bytes, 40000 written leave 25536 for the next round.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  gInterrupted.store(false);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns with EINTR
  // gSaved has room for one set of actions, so only one watch may live at a time; a second would
  // save onInterrupt over the original handlers.
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &gSaved[i]);
}

InterruptWatch::~InterruptWatch() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &gSaved[i], nullptr);
}

bool InterruptWatch::raised() { return gInterrupted.load(); }

std::string copyAll(int in, int out, int* writeError) {
  std::vector<char> buffer(1 << 16);
  std::string error;
  for (;;) {
    if (gInterrupted.load()) return "interrupted";
    ssize_t n = read(in, buffer.data(), buffer.size());
    // Goes back to the flag check above: a watched signal ends the copy there, any other just
    // repeats the read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return {};
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n), error)) {
      // Set only when the write side failed, so the caller can tell that from a failed read.
      if (writeError != nullptr) *writeError = errno;
      return error;
    }
  }
}

std::string copyFileTo(const std::string& path, int out) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  std::string error = copyAll(in, out);
  close(in);
  return error;
}

}  // namespace vek::cli
