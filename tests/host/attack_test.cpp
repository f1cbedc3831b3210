// Attacks on loading, as a second user (or a second build of vek) makes them:
// a loose deployed file whose checksum was matched on purpose, a file swapped
// between its check and its load, a file replaced while its module is loaded,
// and the deployment folder swapped for a symlink by a user who may write a
// folder above it. Each must end with nothing of the attacker's loaded: the
// attacker library's constructor leaves a marker file when it runs.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "platform/sys_calls.h"
#include "tests/host/host_fixture.h"
#include "tests/support/file_bytes.h"

namespace vek::host::test {
namespace {

namespace fs = std::filesystem;
using vek::test::Bytes;
using vek::test::readFile;
using vek::test::writeFile;

constexpr uid_t kNobody = 65534;
constexpr const char* kEngineName = "zoraz3ada100s_instance-1.dll";

// The system's two sums, one byte at a time.
struct Sums {
  int32_t s1 = 0, s2 = 0;
  void add(uint8_t b) {
    s1 += b;
    s2 += s1;
    if (s1 > 65531) s1 %= 65531;
    if (s2 > 32761) s2 %= 32761;
  }
  // The bytes that take s1 to `t1`, at most 255 each.
  template <typename Sink>
  void steerS1(int32_t t1, Sink&& sink) {
    while (s1 != t1) {
      const auto b = static_cast<uint8_t>(std::min((t1 - s1 + 65531) % 65531, 255));
      add(b);
      sink(b);
    }
  }
};

// The attacker library with bytes appended (after the ELF data, where the
// loader never looks) until its checksum is `target`: the system's checksum is
// two small sums, so a payload can be made to match any file. With s1 at 1,
// each zero byte adds 1 to s2, so some number of zeros followed by the bytes
// that take s1 to its target lands s2 on its target too, whatever the target.
Bytes forgedAttacker(int32_t target) {
  Bytes bytes = readFile(VEK_ATTACKER_FILE);
  const int32_t t1 = target & 0xFFFF;
  const int32_t t2 = (target >> 16) & 0xFFFF;
  Sums sums;
  for (uint8_t b : bytes) sums.add(b);
  auto append = [&bytes](uint8_t b) { bytes.push_back(b); };
  sums.steerS1(1, append);
  for (int zeros = 0; zeros <= 32761; ++zeros) {
    Sums trial = sums;
    trial.steerS1(t1, [](uint8_t) {});
    if (trial.s2 == t2) break;
    sums.add(0);
    bytes.push_back(0);
  }
  sums.steerS1(t1, append);
  EXPECT_EQ(DeploymentHost::Adler32(bytes), target) << "could not forge the checksum";
  return bytes;
}

int32_t engineChecksum() { return DeploymentHost::Adler32(embeddedBytes(kTestEngine)); }

// $VEK_ATTACK_MARKER for the attacker library, in a folder anyone may write.
class Marker {
 public:
  Marker() : env_("VEK_ATTACK_MARKER", (dir_.path() + "/marker").c_str()) { ::chmod(dir_.path().c_str(), 0777); }
  bool left() const { return fs::exists(dir_.path() + "/marker"); }

 private:
  vek::test::TempDir dir_;
  vek::test::ScopedEnv env_;
};

struct LooseFile {
  const char* name;
  // Puts the forged bytes at `path` the way the case describes.
  std::function<void(const TempHome&, const std::string& path, const Bytes& forged)> plant;
};

void PrintTo(const LooseFile& c, std::ostream* os) { *os << c.name; }

class LooseDeployedFile : public ::testing::TestWithParam<LooseFile> {};

TEST_P(LooseDeployedFile, WithAMatchedChecksumIsRewrittenAndNeverLoaded) {
  Marker marker;
  TempHome home;
  ASSERT_EQ(::mkdir(home.deployed().c_str(), 0700), 0);
  const Bytes forged = forgedAttacker(engineChecksum());
  GetParam().plant(home, home.deployed(kEngineName), forged);

  MP3Class host(environment());
  host.Init(false);
  EXPECT_FALSE(marker.left()) << "the attacker's library ran";
  EXPECT_EQ(setValue(host, 5), 0);
  EXPECT_EQ(getValue(host), 5);  // the attacker's interface1 answers 666
  EXPECT_EQ(readFile(home.deployed(kEngineName)), embeddedBytes(kTestEngine));
  struct stat st {};
  ASSERT_EQ(::lstat(home.deployed(kEngineName).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_nlink, 1u);
  host.Deinit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LooseDeployedFile,
    ::testing::Values(LooseFile{"WritableByGroup",
                                [](const TempHome&, const std::string& path, const Bytes& forged) {
                                  writeFile(path, forged);
                                  ::chmod(path.c_str(), 0660);
                                }},
                      LooseFile{"WritableByOthers",
                                [](const TempHome&, const std::string& path, const Bytes& forged) {
                                  writeFile(path, forged);
                                  ::chmod(path.c_str(), 0606);
                                }},
                      LooseFile{"AnotherUsersFile",
                                [](const TempHome&, const std::string& path, const Bytes& forged) {
                                  writeFile(path, forged);
                                  ::chmod(path.c_str(), 0644);
                                  if (::chown(path.c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "chown refused";
                                }},
                      LooseFile{"SecondNameElsewhere",
                                [](const TempHome& home, const std::string& path, const Bytes& forged) {
                                  writeFile(home.dir().file("attacker.so"), forged);
                                  ::chmod(home.dir().file("attacker.so").c_str(), 0600);
                                  ASSERT_EQ(::link(home.dir().file("attacker.so").c_str(), path.c_str()), 0);
                                }},
                      LooseFile{"SymlinkToAFileElsewhere",
                                [](const TempHome& home, const std::string& path, const Bytes& forged) {
                                  writeFile(home.dir().file("attacker.so"), forged);
                                  ::chmod(home.dir().file("attacker.so").c_str(), 0600);
                                  ASSERT_EQ(::symlink(home.dir().file("attacker.so").c_str(), path.c_str()), 0);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A second build of vek sharing the folder rewrites the file (a new file
// renamed over the name) while this one reads it for its checksum.
TEST(LoadWhatWasChecked, AFileReplacedBetweenCheckAndLoadIsNotLoaded) {
  Marker marker;
  TempHome home;
  ASSERT_EQ(::mkdir(home.deployed().c_str(), 0700), 0);
  const std::string path = home.deployed(kEngineName);
  writeFile(path, embeddedBytes(kTestEngine));
  ::chmod(path.c_str(), 0600);
  static std::string sPath;
  static std::string sOther;
  sPath = path;
  sOther = home.dir().file("other-build.so");
  writeFile(sOther, readFile(VEK_ATTACKER_FILE));
  ::chmod(sOther.c_str(), 0600);

  MP3Class host(environment());
  {
    platform::SysCallsOverride restore;
    platform::sys().read = [](int fd, void* buffer, size_t n) -> ssize_t {
      if (!sOther.empty()) {
        ::rename(sOther.c_str(), sPath.c_str());
        sOther.clear();
      }
      return platform::realSysCalls().read(fd, buffer, n);
    };
    host.Init(false);
  }
  EXPECT_TRUE(sOther.empty()) << "the file was never read";
  EXPECT_FALSE(marker.left()) << "the file that replaced the checked one ran";
  EXPECT_EQ(setValue(host, 9), 0);
  EXPECT_EQ(getValue(host), 9);
  host.Deinit();
}

// Runs `body` in a child process and gives its exit status (-1 for a signal).
int inChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LoadWhatWasChecked, AFileReplacedWhileLoadedChangesNothingAndIsCheckedBeforeTheNextLoad) {
  Marker marker;
  TempHome home;
  const std::string path = home.deployed(kEngineName);
  MP3Class first(environment());
  first.Init(false);
  ASSERT_EQ(setValue(first, 41), 0);

  // The replacement: loose (group-writable), with the checksum matched.
  writeFile(path + ".new", forgedAttacker(engineChecksum()));
  ::chmod((path + ".new").c_str(), 0660);
  fs::rename(path + ".new", path);

  // The loaded module is the file that was checked, still held open.
  first.Init(false);
  EXPECT_EQ(getValue(first), 41);
  EXPECT_EQ(loadedFrom(first), path + " (deleted)");

  // A control in another process arrives at the same file number (the child
  // lets its copy of the first host go first): the file fails its checks, is
  // written anew and only then loaded.
  const int child = inChild([&first] {
    first.Deinit();
    MP3Class second(environment());
    try {
      second.Init(false);
    } catch (...) {
      return 2;
    }
    if (fileName(second.libraryPath()) != kEngineName) return 5;
    return setValue(second, 3) == 0 && getValue(second) == 3 ? 0 : 1;
  });
  EXPECT_EQ(child, 0);
  EXPECT_FALSE(marker.left()) << "the replacement ran";
  EXPECT_EQ(readFile(path), embeddedBytes(kTestEngine));
  EXPECT_EQ(getValue(first), 41);
  first.Deinit();
}

// Finding: a user who may write a folder above the deployment folder swaps
// the folder for a symlink to a folder of their own between the check and the
// load. The swapper runs as user 65534 in a loop while this process deploys
// and loads, again and again.
TEST(FolderSwapRace, ADeploymentFolderSwappedForASymlinkNeverLoadsTheAttackersLibrary) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the attacker as user 65534";
  Marker marker;
  vek::test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string shared = dir.file("shared");  // 0777, not sticky: anyone may rename in it
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ::chmod(shared.c_str(), 0777);
  const std::string folder = shared + "/VekSoftware";
  const std::string evil = shared + "/evil";
  ASSERT_EQ(::mkdir(evil.c_str(), 0755), 0);
  writeFile(evil + "/" + kEngineName, readFile(VEK_ATTACKER_FILE));
  ASSERT_EQ(::chown(evil.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((evil + "/" + kEngineName).c_str(), kNobody, kNobody), 0);
  vek::test::ScopedTmpdir tmpdir(shared);
  {
    MP3Class deploy(environment());  // the victim's folder and file, as a first run left them
    try {
      deploy.Init(false);
      deploy.Deinit();
    } catch (const HostError&) {
    }
  }
  ASSERT_EQ(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);

  const pid_t swapper = ::fork();
  if (swapper == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    const std::string aside = shared + "/aside";
    for (;;) {
      if (::rename(folder.c_str(), aside.c_str()) == 0) {
        [[maybe_unused]] int r = ::symlink(evil.c_str(), folder.c_str());
        ::usleep(50);
        ::unlink(folder.c_str());
        r = ::rename(aside.c_str(), folder.c_str());
      }
      ::usleep(50);
    }
  }
  ASSERT_GT(swapper, 0);

  int loads = 0, refused = 0, attempts = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end && !marker.left()) {
    ++attempts;
    MP3Class host(environment());
    try {
      host.Init(false);
      ++loads;
      host.Deinit();
    } catch (const HostError& e) {
      if (e.number() == kErrorFolder) ++refused;
    }
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  std::cout << "[ swap     ] " << attempts << " attempts: " << loads << " loaded, " << refused << " refused with 70\n";
  EXPECT_FALSE(marker.left()) << "the attacker's library ran after " << attempts << " attempts";
  EXPECT_EQ(loads, 0) << "a folder that others may swap was used";
}

}  // namespace
}  // namespace vek::host::test
