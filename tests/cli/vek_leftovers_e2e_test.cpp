// What a killed vek leaves in the temporary folder, and who removes it: vek's
// private folder is named after its process (pid, start ticks, boot), and
// every vek command first removes this user's such folders whose process has
// ended. Killed for real (SIGKILL in a split encode and in a converted
// input's encode); planted folders for the cases that decide what goes: a
// live vek's (stopped), a recycled pid's, an earlier boot's, a symlink of a
// matching name, symlinks inside, and another user's folder.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>

#include "cli/input/wav_file.h"
#include "tests/cli/audio_fixture.h"
#include "tests/cli/run_process.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

const std::string kVek = VEK_INSTALLED_PROGRAM;

std::string readText(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks.
uint64_t startTicksOf(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) fields >> field;
  return std::stoull(field);
}

std::string bootId() { return readText("/proc/sys/kernel/random/boot_id").substr(0, 8); }

// A private folder's name as vek gives it to the process `pid` that started
// at `start` in the boot `boot`.
std::string folderName(pid_t pid, uint64_t start, const std::string& boot, const std::string& suffix = "Ab12Cd") {
  return "vek-" + std::to_string(pid) + "-" + std::to_string(start) + "-" + boot + "-" + suffix;
}

// The name a process that has ended would have given its folder.
std::string endedProcessFolderName(const std::string& suffix = "Gone01") {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  const uint64_t start = startTicksOf(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return folderName(child, start, bootId(), suffix);
}

// True when the process has ended (gone, or a zombie that no longer runs).
bool hasStopped(pid_t pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

void waitUntilStopped(const std::vector<pid_t>& pids) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (pid_t p : pids) {
    while (!hasStopped(p) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(hasStopped(p)) << "process " << p << " still runs";
  }
}

// vek's private folders (every `vek-` entry) in `tmp`.
std::vector<std::string> privateFolders(const std::string& tmp) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec)) {
    const std::string name = e.path().filename();
    if (name.rfind("vek-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void makeFolderWithFile(const std::string& folder, const std::string& file) {
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  std::ofstream(folder + "/" + file) << "data";
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<pid_t> childrenOf(pid_t parent) {
  std::istringstream list(
      readText("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

class VekLeftovers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }

  ProcessResult vek(std::vector<std::string> args) {
    args.insert(args.begin(), kVek);
    return runProcess(args, options());
  }

  std::string flac(const std::string& name, double seconds) {
    EXPECT_EQ(writeTones(dir_.file(name), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, seconds}), "");
    return name;
  }

  std::string wav(const std::string& name, double seconds) {
    EXPECT_EQ(cli::writeExampleWav(dir_.file(name), seconds), "");
    return name;
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

struct KillCase {
  std::string what;
  bool flacInput;
  std::vector<std::string> options;
  std::vector<std::string> nextCommand;  // any command sweeps
};

// SIGKILL (vek and its workers at once, as the OOM killer or `kill -9` of
// the group does) leaves the private folder with the segments' or the
// converted input's files; the next vek command, whichever, removes it.
TEST_F(VekLeftovers, AKilledVeksFolderIsRemovedByTheNextCommand) {
  const std::vector<KillCase> cases = {
      {"split encode", false, {"-j", "4", "--min-segment-seconds", "1"}, {"genres"}},
      {"converted FLAC input", true, {"-j", "1"}, {"tag", "show", "nothing.mp3"}},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A temporary folder of its own for each case.
    tmp_ = dir_.file("tmp-" + std::to_string(&c - cases.data()));
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    const std::string input = c.flacInput ? flac("in.flac", 120) : wav("in.wav", 240);
    std::vector<std::string> argv = {kVek, "encode", input, "out.mp3"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ChildProcess child(argv, options());
    ASSERT_TRUE(child.waitForStderr(" 10%", 120000)) << child.wait().err;
    std::vector<pid_t> all = childrenOf(child.pid());
    all.push_back(child.pid());
    for (pid_t p : all) kill(p, SIGKILL);
    EXPECT_EQ(child.wait().exitCode, 128 + SIGKILL);
    waitUntilStopped(all);

    const std::vector<std::string> left = privateFolders(tmp_);
    ASSERT_EQ(left.size(), 1u) << "what the killed vek left";
    const std::vector<std::string> files = filesIn(tmp_ + "/" + left[0]);
    EXPECT_FALSE(files.empty());
    if (!c.flacInput) {
      EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                              [](const std::string& f) { return f.size() > 4 && f.substr(f.size() - 4) == ".wav"; }))
          << "no segment WAV among " << files.size() << " files";
    }

    vek(c.nextCommand);
    EXPECT_EQ(privateFolders(tmp_), std::vector<std::string>{}) << "left after the next command";
    fs::remove(dir_.file(input));
    fs::remove(dir_.file("out.mp3"));
  }
}

// A stopped vek (SIGSTOP: alive, doing nothing) keeps its folder while a
// second vek removes an ended one's; continued, it ends whole and removes
// its own.
TEST_F(VekLeftovers, ALiveVeksFolderIsKept) {
  ChildProcess child({kVek, "encode", flac("in.flac", 60), "out.mp3", "-j", "1"}, options());
  ASSERT_TRUE(child.waitForStderr(" 10%", 120000)) << child.wait().err;
  child.signal(SIGSTOP);
  const std::vector<std::string> live = privateFolders(tmp_);
  ASSERT_EQ(live.size(), 1u);
  const std::vector<std::string> liveFiles = filesIn(tmp_ + "/" + live[0]);
  ASSERT_FALSE(liveFiles.empty());
  const std::string ended = endedProcessFolderName();
  makeFolderWithFile(tmp_ + "/" + ended, "in.wav");

  vek({"genres"});
  EXPECT_EQ(privateFolders(tmp_), live) << "the stopped vek's folder must stay, the ended one's go";
  EXPECT_EQ(filesIn(tmp_ + "/" + live[0]), liveFiles);

  child.signal(SIGCONT);
  EXPECT_EQ(child.wait().exitCode, 0);
  EXPECT_EQ(privateFolders(tmp_), std::vector<std::string>{});
}

struct Planted {
  std::string what;
  std::string name;  // in the temporary folder
  bool removed;
};

// What one sweep takes and what it leaves: the folder's name must name a
// process that has ended; a live process of the same pid that started at
// another moment, or a process of an earlier boot, does not keep it. A
// symlink of such a name is not followed, and one inside a removed folder
// is removed itself, its target untouched.
TEST_F(VekLeftovers, TheSweepTakesOnlyFoldersOfEndedProcesses) {
  const pid_t self = getpid();
  const uint64_t start = startTicksOf(self);
  const std::string otherBoot = bootId() == "00000000" ? "00000001" : "00000000";
  const std::vector<Planted> planted = {
      {"an ended process's", endedProcessFolderName(), true},
      {"a recycled pid's (now a live process that started later)", folderName(self, start - 1, bootId(), "Recyc1"),
       true},
      {"an earlier boot's", folderName(self, start, otherBoot, "Boot01"), true},
      {"this live process's", folderName(self, start, bootId(), "Live01"), false},
      {"an old-style name without a process", "vek-Ab12Cd", false},
      {"the engine's folder", "vek-" + std::to_string(getuid()), false},
  };
  for (const Planted& p : planted) makeFolderWithFile(tmp_ + "/" + p.name, "seg0.wav");

  // A symlink named as an ended process's folder, to a folder of ours.
  const std::string mine = dir_.file("mine");
  makeFolderWithFile(mine, "keep.txt");
  const std::string link = tmp_ + "/" + endedProcessFolderName("Link01");
  ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
  // An ended process's folder holding symlinks to a folder and a file of ours.
  const std::string mine2 = dir_.file("mine2");
  makeFolderWithFile(mine2, "keep.txt");
  const std::string holder = tmp_ + "/" + endedProcessFolderName("Holds1");
  makeFolderWithFile(holder, "seg1.mp3");
  ASSERT_EQ(symlink(mine2.c_str(), (holder + "/folder").c_str()), 0);
  ASSERT_EQ(symlink((mine + "/keep.txt").c_str(), (holder + "/file").c_str()), 0);
  ASSERT_EQ(mkdir((holder + "/sub").c_str(), 0700), 0);
  std::ofstream(holder + "/sub/deeper.wav") << "data";

  ProcessResult r = vek({"genres"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const Planted& p : planted) {
    EXPECT_EQ(exists(tmp_ + "/" + p.name), !p.removed) << p.what << ": " << p.name;
  }
  EXPECT_TRUE(exists(link)) << "the symlink itself is left";
  EXPECT_EQ(filesIn(mine), std::vector<std::string>{"keep.txt"}) << "the symlink was followed";
  EXPECT_FALSE(exists(holder)) << "the folder holding symlinks is removed";
  EXPECT_EQ(filesIn(mine2), std::vector<std::string>{"keep.txt"}) << "a symlink inside was followed";
}

// Run as user 1002 in a shared sticky temporary folder: user 1001's folder
// of an ended process stays (root may remove anything, so vek runs as a
// user), while 1002's own goes. 1001's folder lets anyone write in it, so
// that only vek's own check keeps 1002 from emptying it.
TEST_F(VekLeftovers, AnotherUsersFolderIsKept) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  auto as = [](int uid, std::vector<std::string> argv) {
    std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid",           std::to_string(uid),
                                     "--regid",          std::to_string(uid), "--clear-groups"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  };
  const std::string foreign = shared + "/" + endedProcessFolderName("Forei1");
  const std::string own = shared + "/" + endedProcessFolderName("Own001");
  for (const auto& [uid, folder, mode] : {std::tuple{1001, foreign, "777"}, std::tuple{1002, own, "700"}}) {
    ProcessResult made =
        runProcess(as(uid, {"/bin/sh", "-c", "mkdir -m \"$1\" \"$0\" && echo data > \"$0/seg0.wav\"", folder, mode}));
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  ProcessResult r = runProcess(as(1002, {kVek, "genres"}), {dir_.path(),
                                                            {{"TMPDIR", shared},
                                                             {"HOME", dir_.path()},
                                                             {"DISPLAY", std::nullopt},
                                                             {"WAYLAND_DISPLAY", std::nullopt},
                                                             {"VEK_DRIVE_Z", std::nullopt}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(exists(foreign + "/seg0.wav")) << "another user's folder was touched";
  EXPECT_FALSE(exists(own)) << "the user's own folder of an ended vek is left";
}

}  // namespace
}  // namespace vek::test
