// See private_temp.h.
#include "cli/files/private_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <vek/file_sharing.h>

#include "cli/io/stop_signals.h"

namespace vek::cli {

// Keeps files in one private folder and copies bytes between descriptors in a way that a stop can
// break off. The folder is made on demand: create() goes through pathFor() and that through
// make(), with an empty folder_ as the one sign that there is none, so clear() empties it again
// and the destructor needs nothing more. The copying half holds no object state: copyAll() reads a
// block and hands it to writeAll(), and both ask mayWait() once and then readyUnlessStopped()
// before each call on a descriptor that could block.
PrivateTempDir::~PrivateTempDir() { clear(); }

void PrivateTempDir::clear() {
  if (folder_.empty()) return;
  // Only the files vek made are in it; remove whatever is there.
  if (DIR* dir = opendir(folder_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
  }
  rmdir(folder_.c_str());
  folder_.clear();
}

namespace {

// make() builds its names on this prefix and removeLeftByEndedRuns() searches by it, so the two
// must go on sharing it; else the folders of ended runs stay behind.
constexpr char kFolderPrefix[] = "vek-";

}  // namespace

void PrivateTempDir::removeLeftByEndedRuns() { vek::removeStaleFolders(g_get_tmp_dir(), kFolderPrefix); }

std::string PrivateTempDir::make() {
  if (!folder_.empty()) return {};
  std::string pattern = std::string(g_get_tmp_dir()) + "/" + kFolderPrefix + vek::processStamp() + "-XXXXXX";
  // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated buffer; the
  // finished name is read back from there.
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
  int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) error = "cannot create " + *path + ": " + std::strerror(errno);
  return fd;
}

void PrivateTempDir::remove(const std::string& name) {
  if (!folder_.empty()) unlink((folder_ + "/" + name).c_str());
}

namespace {

constexpr char kInterrupted[] = "interrupted";

// A pipe, a socket or a terminal may keep a read or write waiting; a
// regular file never does.
bool mayWait(int fd) {
  struct stat st {};
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

// Waits until `fd` is ready for `events`; false at a stop.
bool readyUnlessStopped(int fd, short events) {
  // The stop descriptor is polled beside `fd` so that a stop wakes a poll that has no timeout; the
  // next turn of the loop then sees stopRequested().
  pollfd fds[2] = {{fd, events, 0}, {stopDescriptor(), POLLIN, 0}};
  for (;;) {
    if (stopRequested()) return false;
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno != EINTR) return true;  // the read or write says what is wrong
    // Tested for any event, not just the one asked for: a hangup or an error also ends the wait,
    // and the read or write that follows reports it.
    if (n > 0 && fds[0].revents != 0) return !stopRequested();
  }
}

bool writeAll(int fd, const char* data, std::size_t size, std::string& error) {
  const bool waits = mayWait(fd);
  while (size > 0) {
    if (stopRequested() || (waits && !readyUnlessStopped(fd, POLLOUT))) {
      error = kInterrupted;
      return false;
    }
    // After POLLOUT a pipe takes PIPE_BUF bytes without waiting.
    const ssize_t n = write(fd, data, waits ? std::min<std::size_t>(size, PIPE_BUF) : size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A reader that has gone counts as a stop of the whole run, not as a write error, so copyAll()
    // leaves `writeError` alone for it.
    if (n < 0 && errno == EPIPE) {
      requestStop(SIGPIPE);
      error = kInterrupted;
      return false;
    }
    if (n <= 0) {
      error = std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string copyAll(int in, int out, int* writeError) {
  std::vector<char> buffer(1 << 16);
  std::string error;
  const bool waits = mayWait(in);
  for (;;) {
    if (stopRequested() || (waits && !readyUnlessStopped(in, POLLIN))) return kInterrupted;
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return {};
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n), error)) {
      if (writeError != nullptr && error != kInterrupted) *writeError = errno;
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
