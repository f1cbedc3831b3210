// vek against another local user: a user who may read the victim's files
// takes locks on them, watches the victim's folder for new files, or makes
// the victim's default temporary folder first; and a temporary folder on a
// file system mounted noexec. The victim's commands must work all the same,
// or fail with a line that names the cause. Runs vek as other users (root
// only).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/mp3_probe.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;
const std::string kVek = VEK_INSTALLED_PROGRAM;

bool becomeUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// A read lock over the whole file through a read-only descriptor: what any
// user who may read a file can take.
bool readLock(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A process of another user that does `attack` and then holds what it got
// until it is killed; ready() tells that the attack is in place.
class Attacker {
 public:
  Attacker(uid_t uid, const std::function<void(int readyFd)>& attack) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (!becomeUser(uid)) ::_exit(1);
      attack(ready[1]);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ready_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~Attacker() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

void say(int fd, bool ok) {
  const char c = ok ? 'y' : 'n';
  (void)!::write(fd, &c, 1);
}

// Read-locks the file at `path` and every name it can reach in the victim's
// temporary and lock folders.
Attacker lockFile(uid_t uid, const std::string& path) {
  return Attacker(uid, [path](int readyFd) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    say(readyFd, fd >= 0 && readLock(fd));
  });
}

// Watches `folder` and read-locks every file made in it the moment it
// appears, or, while the victim's writer holds it, the moment the writer
// lets go; keeps every lock it gets.
Attacker lockEveryNewFile(uid_t uid, const std::string& folder) {
  return Attacker(uid, [folder](int readyFd) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const bool ok = watch >= 0 && ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
    say(readyFd, ok);
    std::vector<int> pending;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      struct pollfd wait {
        watch, POLLIN, 0
      };
      ::poll(&wait, 1, pending.empty() ? -1 : 1);
      for (ssize_t n = ::read(watch, buffer, sizeof buffer), at = 0; n > 0 && at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0) {
          const int fd = ::open((folder + "/" + event->name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
          if (fd >= 0) pending.push_back(fd);
        }
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
      std::erase_if(pending, [](int fd) { return readLock(fd); });  // a held lock's descriptor stays open
    }
  });
}

class OtherUsers : public ::testing::Test {
 protected:
  static constexpr uid_t kVictim = 1001, kAttacker = 1002;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run vek as other users";
    char name[] = "/tmp/vek-users-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    base_ = name;
    ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    for (const char* sub : {"music", "home", "tmp"}) {
      const std::string p = base_ + "/" + sub;
      ASSERT_EQ(::mkdir(p.c_str(), sub == std::string("music") ? 0755 : 0700), 0);
      ASSERT_EQ(::chown(p.c_str(), kVictim, kVictim), 0);
    }
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount(mounted_.c_str());
    if (!base_.empty()) fs::remove_all(base_);
    if (!squatted_.empty()) fs::remove_all(squatted_);
  }

  // Another user makes the default temporary folder of `uid` first.
  void squatPerUserFolder(uid_t uid, uid_t squatter) {
    squatted_ = "/tmp/vek-" + std::to_string(uid);
    fs::remove_all(squatted_);
    ASSERT_EQ(::mkdir(squatted_.c_str(), 0755), 0);
    ASSERT_EQ(::chown(squatted_.c_str(), squatter, squatter), 0);
  }

  std::string music(const std::string& name) const { return base_ + "/music/" + name; }
  // Gives the test's folders and files to another victim.
  void handTo(uid_t uid) const {
    for (const auto& entry : fs::recursive_directory_iterator(base_)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
    }
  }
  // A file system mounted noexec, of user `uid` (mode 0700); empty when
  // none can be mounted here.
  std::string noexecMount(uid_t uid) {
    const std::string folder = base_ + "/noexec";
    if (::mkdir(folder.c_str(), 0700) != 0) return {};
    const std::string options = "size=8m,mode=0700,uid=" + std::to_string(uid) + ",gid=" + std::to_string(uid);
    if (::mount("none", folder.c_str(), "tmpfs", MS_NOEXEC, options.c_str()) != 0) return {};
    mounted_ = folder;
    return folder;
  }
  std::string wav(const std::string& name, double seconds) const {
    const std::string path = music(name);
    EXPECT_EQ(cli::writeExampleWav(path, seconds), "");
    EXPECT_EQ(::chown(path.c_str(), kVictim, kVictim), 0);
    return path;
  }

  // vek as `uid` in the music folder, with `env` over a victim's usual one.
  ProcessResult vekAs(uid_t uid, const std::vector<std::string>& args,
                      std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) const {
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                     "--regid=" + std::to_string(uid), "--clear-groups", kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options{base_ + "/music",
                           {{"TMPDIR", base_ + "/tmp"},
                            {"HOME", base_ + "/home"},
                            {"XDG_RUNTIME_DIR", std::nullopt},
                            {"XDG_CACHE_HOME", std::nullopt},
                            {"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"VEK_DRIVE_Z", std::nullopt}}};
    for (auto& change : env) options.env.push_back(std::move(change));
    return runProcess(argv, options);
  }
  ProcessResult victim(const std::vector<std::string>& args) const { return vekAs(kVictim, args); }

  void expectWholeMp3(const std::string& path, double seconds) const {
    const Mp3Probe p = probeMp3(path);
    ASSERT_TRUE(p.decoded) << p.error;
    ASSERT_GT(p.sampleRate, 0);
    EXPECT_NEAR(static_cast<double>(contentSamples(p)) / p.sampleRate, seconds,
                static_cast<double>(samplesPerFrame(p.mpegVersion)) / p.sampleRate);
  }

  std::string base_;
  std::string mounted_;
  std::string squatted_;
};

// Another user who may read the victim's MP3 holds a read lock on it: each
// of the victim's commands that writes it works all the same.
TEST_F(OtherUsers, AReadLockOfAnotherUserBlocksNoneOfTheVictimsWrites) {
  wav("short.wav", 3.0);
  wav("long.wav", 25.0);
  ASSERT_EQ(victim({"encode", "--quiet", "-j", "1", "short.wav", "song.mp3"}).exitCode, 0);
  ASSERT_EQ(::chmod(music("song.mp3").c_str(), 0644), 0);
  const std::vector<std::pair<std::vector<std::string>, double>> commands = {
      {{"tag", "set", "song.mp3", "--title", "Mine"}, 3.0},
      {{"tag", "remove", "song.mp3"}, 3.0},
      {{"encode", "--quiet", "-j", "1", "short.wav", "song.mp3"}, 3.0},
      {{"encode", "--quiet", "-j", "2", "long.wav", "song.mp3"}, 25.0},
  };
  int worked = 0;
  for (const auto& [args, seconds] : commands) {
    Attacker attacker = lockFile(kAttacker, music("song.mp3"));
    ASSERT_TRUE(attacker.ready());
    const ProcessResult r = victim(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
    worked += r.exitCode == 0 ? 1 : 0;
    expectWholeMp3(music("song.mp3"), seconds);
  }
  std::printf("%d of %zu commands worked under another user's lock\n", worked, commands.size());
}

// Another user watches the victim's folder and read-locks every new file the
// moment it appears: new encodes there end whole all the same.
TEST_F(OtherUsers, AnotherUserLockingEveryNewFileBlocksNoEncode) {
  wav("short.wav", 3.0);
  wav("long.wav", 25.0);
  Attacker attacker = lockEveryNewFile(kAttacker, base_ + "/music");
  ASSERT_TRUE(attacker.ready());
  int worked = 0;
  for (int round = 0; round < 3; ++round) {
    for (const auto& [jobs, input, seconds] :
         std::vector<std::tuple<std::string, std::string, double>>{{"1", "short.wav", 3.0}, {"2", "long.wav", 25.0}}) {
      const std::string out = "new-" + jobs + "-" + std::to_string(round) + ".mp3";
      const ProcessResult r = victim({"encode", "--quiet", "-j", jobs, input, out});
      EXPECT_EQ(r.exitCode, 0) << out << ": " << r.err;
      worked += r.exitCode == 0 ? 1 : 0;
      if (r.exitCode == 0) expectWholeMp3(music(out), seconds);
    }
  }
  std::printf("%d of 6 encodes worked with every new file locked by another user\n", worked);
}

// Another user made /tmp/vek-<uid> before the victim ever ran vek: with
// $TMPDIR unset the victim's commands take another folder and work.
TEST_F(OtherUsers, ADefaultTemporaryFolderMadeByAnotherUserIsPassedOver) {
  constexpr uid_t kSquatVictim = 1003, kSquatter = 1004;
  wav("short.wav", 3.0);
  handTo(kSquatVictim);
  squatPerUserFolder(kSquatVictim, kSquatter);
  const ProcessResult r =
      vekAs(kSquatVictim, {"encode", "--quiet", "short.wav", "out.mp3"}, {{"TMPDIR", std::nullopt}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectWholeMp3(music("out.mp3"), 3.0);
  EXPECT_TRUE(fs::exists(base_ + "/home/.cache/vek/VekSoftware"));
  const ProcessResult tag =
      vekAs(kSquatVictim, {"tag", "set", "out.mp3", "--title", "Mine"}, {{"TMPDIR", std::nullopt}});
  EXPECT_EQ(tag.exitCode, 0) << tag.err;
}

// A $TMPDIR on a file system mounted noexec, a common hardening: the
// libraries go elsewhere and the commands work.
TEST_F(OtherUsers, ATemporaryFolderMountedNoexecIsPassedOverForTheLibraries) {
  wav("short.wav", 3.0);
  const std::string noexec = noexecMount(kVictim);
  if (noexec.empty()) GTEST_SKIP() << "cannot mount a noexec tmpfs here";
  const ProcessResult r = vekAs(kVictim, {"encode", "--quiet", "short.wav", "out.mp3"}, {{"TMPDIR", noexec}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectWholeMp3(music("out.mp3"), 3.0);
  EXPECT_FALSE(fs::exists(noexec + "/VekSoftware"));
}

// No place can hold the libraries: the line names each place and why it was
// passed over, and what the user can do.
TEST_F(OtherUsers, WithNoPlaceForTheLibrariesTheHintNamesEveryCause) {
  // Users of their own: the test beside it squats /tmp/vek-1003 and a platform test /tmp/vek-1005, and any
  // test's cleanup would free the other's squatted folder.
  constexpr uid_t kSquatVictim = 1007, kSquatter = 1008;
  wav("short.wav", 3.0);
  handTo(kSquatVictim);
  squatPerUserFolder(kSquatVictim, kSquatter);
  const std::string noexec = noexecMount(kSquatVictim);
  if (noexec.empty()) GTEST_SKIP() << "cannot mount a noexec tmpfs here";
  const ProcessResult r = vekAs(kSquatVictim, {"encode", "--quiet", "short.wav", "out.mp3"},
                                {{"TMPDIR", noexec}, {"HOME", "/nonexistent-home"}});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("error 70: "), std::string::npos) << r.err;
  for (const std::string& says : std::vector<std::string>{
           "vek: no temporary folder can hold the libraries: $TMPDIR (" + noexec +
               ") is on a file system mounted noexec: libraries cannot be loaded from it",
           "$XDG_RUNTIME_DIR is not set", "/tmp/vek-1007 belongs to user 1008 (only that user or root can remove it)",
           "/nonexistent-home/.cache/vek does not exist and cannot be made",
           "set TMPDIR to a folder of yours that group and others cannot write (mode 0700), on a file system that "
           "allows executing programs"}) {
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  }
}

}  // namespace
}  // namespace vek::test
