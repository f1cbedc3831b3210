#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/sys_calls.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::Bytes;
using test::TempDir;

Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

size_t entriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(CopyFile, CopiesContentToANewTargetWithTheSourceMode) {
  TempDir dir;
  test::writeFile(dir.file("src"), pattern(300000));
  ::chmod(dir.file("src").c_str(), 0640);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("dst"), false));
  EXPECT_EQ(test::readFile(dir.file("dst")), pattern(300000));
  EXPECT_EQ(test::modeOf(dir.file("dst")), 0640u);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(CopyFile, ReplacesAnExistingTargetKeepingItsMode) {
  TempDir dir;
  test::writeFile(dir.file("src"), pattern(1000));
  test::writeFile(dir.file("dst"), "old content");
  ::chmod(dir.file("dst").c_str(), 0604);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("dst"), false));
  EXPECT_EQ(test::readFile(dir.file("dst")), pattern(1000));
  EXPECT_EQ(test::modeOf(dir.file("dst")), 0604u);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(CopyFile, FailIfExistsLeavesTheTarget) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("dst"), "old");
  EXPECT_FALSE(CopyFileA(dir.windows("src"), dir.windows("dst"), true));
  EXPECT_EQ(test::readFile(dir.file("dst")), test::bytesOf("old"));
}

TEST(CopyFile, FollowsASymlinkAndReplacesWhatItNames) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("real"), "old");
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("link"), false));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(test::readFile(dir.file("real")), test::bytesOf("new"));
}

TEST(CopyFile, HardLinkedTargetIsWrittenInPlaceSoBothNamesSeeIt) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("dst"), "old");
  ASSERT_EQ(::link(dir.file("dst").c_str(), dir.file("other").c_str()), 0);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("dst"), false));
  EXPECT_EQ(test::readFile(dir.file("other")), test::bytesOf("new"));
}

// A file size limit stands in for a full disk: the copy over a hard-linked
// target fails before it has changed a byte of it.
TEST(CopyFile, InPlaceCopyThatCannotGetItsRoomLeavesTheTargetWhole) {
  TempDir dir;
  test::writeFile(dir.file("src"), pattern(200000));
  test::writeFile(dir.file("dst"), pattern(50000));
  ASSERT_EQ(::link(dir.file("dst").c_str(), dir.file("other").c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(CopyFileA(dir.windows("src"), dir.windows("dst"), false) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy should have failed";
  EXPECT_EQ(test::readFile(dir.file("other")), pattern(50000));
}

TEST(CopyFile, MissingSourceFails) {
  TempDir dir;
  EXPECT_FALSE(CopyFileA(dir.windows("nope"), dir.windows("dst"), false));
  EXPECT_FALSE(test::fileExists(dir.file("dst")));
}

// Fails the Nth call of one kind, counting from 1.
struct FailNth {
  static inline int countdown = 0;
  static ssize_t write(int fd, const void* b, size_t n) {
    if (--countdown == 0) {
      errno = ENOSPC;
      return -1;
    }
    return realSysCalls().write(fd, b, n);
  }
  static int fsync(int fd) {
    if (--countdown == 0) {
      errno = EIO;
      return -1;
    }
    return realSysCalls().fsync(fd);
  }
  static int close(int fd) {
    if (--countdown == 0) {
      realSysCalls().close(fd);
      errno = EIO;
      return -1;
    }
    return realSysCalls().close(fd);
  }
  static int rename(const char* a, const char* b) {
    if (--countdown == 0) {
      errno = EXDEV;
      return -1;
    }
    return realSysCalls().rename(a, b);
  }
};

enum class Fail { Write, Fsync, Close, Rename };

class CopyFileFault : public ::testing::TestWithParam<std::tuple<Fail, int>> {};

// Whatever call fails, the old target stays whole and no temporary is left.
TEST_P(CopyFileFault, TargetUntouchedWhenTheCopyFailsPartWay) {
  const auto [kind, nth] = GetParam();
  TempDir dir;
  test::writeFile(dir.file("src"), pattern(200000));
  test::writeFile(dir.file("dst"), "the old target");
  bool copied;
  {
    SysCallsOverride restore;
    FailNth::countdown = nth;
    switch (kind) {
      case Fail::Write: sys().write = FailNth::write; break;
      case Fail::Fsync: sys().fsync = FailNth::fsync; break;
      case Fail::Close: sys().close = FailNth::close; break;
      case Fail::Rename: sys().rename = FailNth::rename; break;
    }
    copied = CopyFileA(dir.windows("src"), dir.windows("dst"), false);
  }
  if (FailNth::countdown > 0) GTEST_SKIP() << "fewer calls than " << nth;
  EXPECT_FALSE(copied);
  EXPECT_EQ(test::readFile(dir.file("dst")), test::bytesOf("the old target"));
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CopyFileFault,
                         ::testing::Values(std::tuple{Fail::Write, 1}, std::tuple{Fail::Write, 2},
                                           std::tuple{Fail::Write, 4}, std::tuple{Fail::Fsync, 1},
                                           std::tuple{Fail::Close, 1}, std::tuple{Fail::Rename, 1}));

}  // namespace
}  // namespace vek::platform
