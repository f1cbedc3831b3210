// vek's own temporary files: a converted input, standard input, or an MP3 on
// its way to standard output. They live in one private folder, made with
// mkdtemp (mode 0700, a fresh name) in $TMPDIR or /tmp on first use, so no
// other user can read, replace or link them while the engine opens them by
// name; every file and the folder go when the owner does, on every path out.
//
// A vek that is killed (SIGKILL, a crash) cannot remove its folder, so the
// folder is named after its process, `vek-<pid>-<start>-<boot>-XXXXXX`
// (vek::processStamp), and every vek command first removes this user's
// folders of that form whose process has ended (removeLeftByEndedRuns).
#pragma once

#include <optional>
#include <string>

namespace vek::cli {

class PrivateTempDir {
 public:
  PrivateTempDir() = default;
  ~PrivateTempDir();
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

  // A path for a new file `name` (which must be unique within this folder),
  // making the folder first if need be; nullopt with `error` set when the
  // folder cannot be made.
  std::optional<std::string> pathFor(const std::string& name, std::string& error);
  // Creates that file for writing (O_EXCL, O_NOFOLLOW, mode 0600); -1 with
  // `error` set when it cannot.
  int create(const std::string& name, std::string& error);
  void remove(const std::string& name);
  // Makes the folder now; the empty text, or why it cannot be made.
  std::string make();
  // The path of `name` in the folder (made already).
  std::string file(const std::string& name) const { return folder_ + "/" + name; }
  // Removes every file and the folder; a later use makes a new one.
  void clear();
  // The folder, or empty before first use.
  const std::string& folder() const { return folder_; }

  // Removes the folders of this user's vek runs that have ended without
  // removing theirs; errors are ignored.
  static void removeLeftByEndedRuns();

 private:
  std::string folder_;
};

// Copies everything from `in` to `out` (descriptors); the empty text, or
// what failed ("interrupted" once vek is asked to stop: stop_signals.h). A
// read or write that would wait ends at a stop, and a reader of `out` that
// has gone (EPIPE) stops the run as SIGPIPE would. When a write failed,
// `writeError` (if given) gets its errno.
std::string copyAll(int in, int out, int* writeError = nullptr);

// Writes the file at `path` to `out`.
std::string copyFileTo(const std::string& path, int out);

}  // namespace vek::cli
