/*
 * Builds the step lists that the tests hand to the engine runner, runs it as a child process and
 * turns its output and end into a RunnerOutput. A run spawns the child with its standard output on
 * a pipe, drains the pipe to its end, reaps the child, then parses the text. A child that dies by
 * a signal is a normal result here, and only a failed pipe or spawn throws. The remaining
 * functions walk a folder tree to describe it, compare two descriptions, find temporary files or
 * change ownership.
 */
#include "tests/reliability/reliability_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/v2_store_order.h"

// POSIX leaves this declaration to the program; runEngine passes it on so that the runner inherits
// the test's environment.
extern char** environ;

namespace vek::test {
namespace fs = std::filesystem;

const char* const kEngineRunner = VEK_ENGINE_RUNNER;

std::string copyEngine(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  fs::copy_file(kEngineLibrary, path, fs::copy_options::overwrite_existing);
  return path;
}

std::vector<std::string> v2WriteSteps(const std::string& tempFolder, const std::string& target) {
  std::vector<std::string> steps = {"definetempfolder=" + tempFolder, "v2cleanup"};
  // Each field's text comes from its own name, so Title gives the step "wv2Title=Title text".
  for (const char* field : test::kV2StoreOrder) {
    steps.push_back(std::string("wv2") + field + "=" + field + " text");
  }
  steps.push_back("setid3v2=" + target);
  steps.push_back("v2cleanup");
  return steps;
}

std::vector<std::string> v2RemoveSteps(const std::string& tempFolder, const std::string& target) {
  return {"definetempfolder=" + tempFolder, "remove_id3v2_tag=" + target};
}

std::vector<std::string> v1WriteSteps(const std::string& target) {
  // The track goes before the comment because the engine then cuts the comment to 28 characters,
  // leaving room for the track byte.
  return {"wv1Title=Title",     "wv1Artist=Artist", "wv1Track#3",
          "wv1Comment=Comment", "wv1Genre#17",      "setid3v1=" + target};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int64_t RunnerOutput::result(const std::string& keyword) const {
  // Searched from the back because a keyword can be sent twice, as "v2cleanup" is in v2WriteSteps.
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    if (it->first == keyword) return it->second;
  }
  return INT64_MIN;
}

RunnerOutput runEngine(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the runner; the duplicate made on its standard
  // output loses that flag and stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> args{kEngineRunner};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kEngineRunner, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("cannot start the engine runner");
  }

  std::string text;
  char buffer[4096];
  // Reading to the end comes before waitpid: a runner that filled the pipe would otherwise block
  // and never exit. The end is reached only once the parent's own write end is closed.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  RunnerOutput output;
  if (WIFEXITED(status)) output.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.signal = WTERMSIG(status);
  std::istringstream lines(text);
  std::string keyword;
  long long value;
  while (lines >> keyword >> value) output.results.emplace_back(keyword, value);
  return output;
}

Snapshot snapshot(const std::string& folder) {
  Snapshot entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder);
    struct stat st {};
    // lstat describes a symlink itself, not what it points to. An entry that has vanished since it
    // was listed is skipped.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      entries[name] = "dir";
    } else {
      // A write changes the time of last change, a replacement the inode.
      entries[name] = std::to_string(st.st_size) + " bytes, inode " + std::to_string(st.st_ino) + ", changed " +
                      std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + ", mode " +
                      std::to_string(st.st_mode);
    }
  }
  return entries;
}

std::string snapshotDiff(const Snapshot& before, const Snapshot& after) {
  std::string diff;
  for (const auto& [name, what] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      diff += "removed " + name + "\n";
    } else if (it->second != what) {
      diff += "changed " + name + ": " + what + " -> " + it->second + "\n";
    }
  }
  for (const auto& [name, what] : after) {
    if (!before.count(name)) diff += "created " + name + " (" + what + ")\n";
  }
  return diff;
}

std::vector<std::string> leftoverTemporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // "vek" and ".tmp" take 7 characters, so at least one must stand between them: "vek1.tmp"
    // matches, "vek.tmp" does not.
    const bool tempName = name.rfind("vek", 0) == 0 && name.size() > 7 && name.ends_with(".tmp");
    const bool sibling = name.front() == '.' && name.find(".vek-") != std::string::npos;
    if (tempName || sibling) found.push_back(fs::relative(entry.path(), folder));
  }
  return found;
}

bool giveToNobody(const std::string& folder) {
  constexpr uid_t kNobody = 65534;
  if (::chown(folder.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // lchown changes a symlink itself and leaves its target's owner alone. The first refusal ends
    // the walk, with earlier entries already changed.
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return true;
}

}  // namespace vek::test
