#include "tests/reliability/reliability_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"

extern char** environ;

namespace vek::test {
namespace fs = std::filesystem;

const char* const kEngineRunner = VEK_ENGINE_RUNNER;

std::string copyEngine(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  fs::copy_file(kEngineLibrary, path, fs::copy_options::overwrite_existing);
  return path;
}

int32_t RunnerOutput::result(const std::string& keyword) const {
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    if (it->first == keyword) return it->second;
  }
  return INT32_MIN;
}

RunnerProcess::RunnerProcess(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> args{kEngineRunner};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, kEngineRunner, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start the engine runner");
  }
}

RunnerProcess::~RunnerProcess() {
  if (pid_ > 0) {
    kill();
    finish();
  }
  if (out_ >= 0) ::close(out_);
}

bool RunnerProcess::readLine(std::string& line) {
  for (;;) {
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      std::istringstream fields(line);
      std::string keyword;
      long value;
      if (fields >> keyword >> value) output_.results.emplace_back(keyword, static_cast<int32_t>(value));
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool RunnerProcess::waitForLine(const std::string& wanted) {
  std::string line;
  while (readLine(line)) {
    if (line == wanted) return true;
  }
  return false;
}

void RunnerProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

RunnerOutput RunnerProcess::finish() {
  std::string line;
  while (readLine(line)) {
  }
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) output_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) output_.signal = WTERMSIG(status);
  }
  return output_;
}

RunnerOutput runEngine(const std::vector<std::string>& arguments) { return RunnerProcess(arguments).finish(); }

Snapshot snapshot(const std::string& folder) {
  Snapshot entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder);
    if (entry.is_directory() && !entry.is_symlink()) {
      entries[name] = "dir";
    } else {
      const Bytes bytes = readFile(entry.path());
      const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      entries[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string_view>{}(view));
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
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return true;
}

}  // namespace vek::test
