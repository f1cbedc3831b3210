// What the reliability tests share: running the engine in a process of its
// own (engine_runner) with the steps the control would send, snapshots of a
// folder tree to tell what a command changed on disk, and the temporary
// files an interrupted rewrite can leave.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vek::test {

extern const char* const kEngineRunner;  // the engine_runner program

// Copies the built engine library into `folder` under `name` and returns its
// path: a private copy, loaded by the runner with state of its own.
std::string copyEngine(const std::string& folder, const std::string& name = "vuvevid-run.so");

// Runner steps that send commands as the control sends them: the twelve
// ID3v2 fields and "setid3v2" (TempFolder first), "remove_id3v2_tag"
// (TempFolder first), and the ID3v1 fields and "setid3v1".
std::vector<std::string> v2WriteSteps(const std::string& tempFolder, const std::string& target);
std::vector<std::string> v2RemoveSteps(const std::string& tempFolder, const std::string& target);
std::vector<std::string> v1WriteSteps(const std::string& target);
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b);

// What a runner printed and how it ended.
struct RunnerOutput {
  int exitStatus = -1;                                   // its exit status, -1 when a signal ended it
  int signal = 0;                                        // the signal that ended it, 0 when it exited
  std::vector<std::pair<std::string, int64_t>> results;  // "keyword value" lines, in order
  // The last value printed for `keyword`; INT64_MIN when there is none.
  int64_t result(const std::string& keyword) const;
};

// Runs engine_runner with `arguments` (options, the engine, steps; see
// engine_runner.cpp) to its end, its output read through a pipe.
RunnerOutput runEngine(const std::vector<std::string>& arguments);

// Every entry under `folder`, by its path relative to it: "dir" for a
// folder, otherwise the file's size, inode, mode and time of last change
// (ctime, which every write, truncation, chmod or rename moves). Two
// snapshots are equal when nothing was created, removed or changed.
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
