// What the reliability tests share: running the engine in a process of its
// own (engine_runner), killing it, and snapshots of a folder tree to tell
// what a command changed on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vek::test {

extern const char* const kEngineRunner;  // the engine_runner program

// Copies the built engine library into `folder` under `name` and returns its
// path: a private copy, loaded by the runner with state of its own.
std::string copyEngine(const std::string& folder, const std::string& name = "vuvevid-run.so");

// What a runner printed and how it ended.
struct RunnerOutput {
  int exitStatus = -1;  // its exit status, -1 when a signal ended it
  int signal = 0;       // the signal that ended it, 0 when it exited
  std::vector<std::pair<std::string, int32_t>> results;  // "keyword result" lines, in order
  // The last result printed for `keyword`; INT32_MIN when there is none.
  int32_t result(const std::string& keyword) const;
};

// An engine_runner started with `arguments` (options, the engine, steps; see
// engine_runner.cpp), its output read through a pipe. The destructor kills a
// runner still running and waits for it.
class RunnerProcess {
 public:
  explicit RunnerProcess(const std::vector<std::string>& arguments);
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Reads output until the line `line` arrives; false when the output ends
  // first.
  bool waitForLine(const std::string& line);
  void kill();
  // Reads the rest of the output and waits for the runner to end.
  RunnerOutput finish();

 private:
  bool readLine(std::string& line);

  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  RunnerOutput output_;
};

// Runs a runner to its end.
RunnerOutput runEngine(const std::vector<std::string>& arguments);

// Every entry under `folder`, by its path relative to it: "dir" for a
// folder, otherwise the file's size and a hash of its bytes. Two snapshots
// are equal when nothing was created, removed or changed.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder);

// The entries that differ between two snapshots, one per line, for messages.
std::string snapshotDiff(const Snapshot& before, const Snapshot& after);

// Names under `folder` (recursively) of temporary files that an interrupted
// or failed rewrite could leave: "vek*.tmp" and the ".<name>.vek-*" copies
// made beside a target.
std::vector<std::string> leftoverTemporaries(const std::string& folder);

// Gives `folder` and everything under it to user and group 65534, so that a
// runner started with --as-nobody can use it. False when that is refused.
bool giveToNobody(const std::string& folder);

}  // namespace vek::test
