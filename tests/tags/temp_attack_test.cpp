// Another user in a shared folder against the tag writers' temporary files.
//
// The folder is writable by everyone and not sticky, so the other user (uid
// 65534, in a process of its own) may remove and rename every name in it. It
// swaps each new name for a symlink to a file only the victim may read. A
// writer that reopened or copied its temporary by name would copy that
// file's bytes into the target, where the other user can read them.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/path_map.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

constexpr uid_t kOther = 65534;
const std::string kPrivate = "PRIVATE-BYTES-OF-THE-VICTIM:";

std::string windowsOf(const std::string& posix) { return platform::toWindowsPath(posix).value_or(""); }

// A folder under /tmp that everyone may write, without the sticky bit.
class SharedFolder {
 public:
  SharedFolder() {
    char name[] = "/tmp/vek-shared-XXXXXX";
    path_ = ::mkdtemp(name) ? name : "";
    if (!path_.empty()) ::chmod(path_.c_str(), 0777);
  }
  ~SharedFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The other user: swaps every regular file in `folder` except `keep` for a
// symlink to `secret`, until it is killed.
class Swapper {
 public:
  Swapper(const std::string& folder, const std::set<std::string>& keep, const std::string& secret) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(3);
    for (;;) {
      DIR* dir = ::opendir(folder.c_str());
      if (dir == nullptr) ::_exit(4);
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || keep.count(name)) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ::symlink(secret.c_str(), path.c_str());
      }
      ::closedir(dir);
    }
  }
  ~Swapper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

bool holdsPrivateBytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // a symlink is no copy
  const Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end()).find(kPrivate) != std::string::npos;
}

class TempAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    ASSERT_FALSE(shared_.path().empty());
    std::string secret;
    for (int i = 0; i < 200; ++i) secret += kPrivate;
    writeFile(secret_, bytesOf(secret));
    ::chmod(secret_.c_str(), 0600);
    secretBytes_ = readFile(secret_);
  }

  // Runs `write` `runs` times with the other user swapping names; counts the
  // runs after which a regular file in the folder held the private bytes.
  int leaks(int runs, const std::set<std::string>& keep, const std::function<void()>& write) {
    Swapper swapper(shared_.path(), keep, secret_);
    EXPECT_TRUE(swapper.started());
    ::usleep(20000);
    int leaked = 0;
    for (int run = 0; run < runs; ++run) {
      write();
      bool found = false;
      for (const auto& entry : std::filesystem::directory_iterator(shared_.path())) {
        found = found || holdsPrivateBytes(entry.path());
      }
      leaked += found ? 1 : 0;
      // In a folder others may write, they may put anything under the
      // target's own name at any time (a symlink, which the next write would
      // follow): that needs no race and is no copy. Each run starts from the
      // victim's own regular file.
      struct stat st {};
      if (found || ::lstat(target().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ::unlink(target().c_str());
        writeFile(target(), audio_);
      }
    }
    EXPECT_EQ(readFile(secret_), secretBytes_) << "the private file was written to";
    return leaked;
  }

  std::string target() const { return shared_.file("song.mp3"); }

  TempDir own_;  // the victim's private folder
  SharedFolder shared_;
  std::string secret_ = own_.file("secret");
  Bytes secretBytes_;
  // 256 blocks and 4000 bytes: an ID3v1 trailer after them straddles two
  // 4096-byte blocks, so the writer copies the file.
  Bytes audio_ = Bytes(256 * 4096 + 4000, 0x55);
};

TEST_F(TempAttack, Id3v1CopyBesideTheTargetNeverTakesInAnotherFile) {
  writeFile(target(), audio_);
  ::chmod(target().c_str(), 0644);
  const int leaked = leaks(300, {"song.mp3"}, [&] {
    tagCall("setid3v1", windowsOf(target()));
    // Back to the length whose trailer straddles two blocks (never through
    // a symlink the other user may have put there).
    const int fd = ::open(target().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(audio_.size())), 0);
      ::close(fd);
    }
  });
  EXPECT_EQ(leaked, 0) << "runs of 300 that copied private bytes";
}

TEST_F(TempAttack, Id3v2TemporaryInASharedTempFolderNeverTakesInAnotherFile) {
  ASSERT_EQ(::mkdir(shared_.file("tmp").c_str(), 0777), 0);
  ::chmod(shared_.file("tmp").c_str(), 0777);
  const std::string own = own_.file("song.mp3");
  writeFile(own, audio_);
  int leaked = 0;
  {
    Swapper swapper(shared_.file("tmp"), {}, secret_);
    ASSERT_TRUE(swapper.started());
    ::usleep(20000);
    for (int run = 0; run < 200; ++run) {
      tagCall("definetempfolder", windowsOf(shared_.file("tmp")) + "\\");
      tagCall("v2cleanup");
      tagCall("wv2Title", std::string("run ") + std::to_string(run));
      tagCall("setid3v2", windowsOf(own));
      tagCall("v2cleanup");
      if (holdsPrivateBytes(own)) {
        ++leaked;
        writeFile(own, audio_);
      }
    }
  }
  EXPECT_EQ(readFile(secret_), secretBytes_) << "the private file was written to";
  EXPECT_EQ(leaked, 0) << "runs of 200 that copied private bytes";
}

TEST_F(TempAttack, CopyFileTemporaryBesideTheTargetNeverTakesInAnotherFile) {
  writeFile(target(), audio_);
  const std::string source = own_.file("source");
  writeFile(source, Bytes(300000, 0x33));
  const int leaked =
      leaks(200, {"song.mp3"}, [&] { platform::CopyFileA(windowsOf(source), windowsOf(target()), false); });
  EXPECT_EQ(leaked, 0) << "runs of 200 that copied private bytes";
}

}  // namespace
}  // namespace vek::test
