/*
 * Checks what CopyFileA leaves behind when it succeeds, refuses or fails part way: the target's
 * content and mode, links, and stray temporary files. Sources and targets live in a TempDir, are
 * named to the call in Windows form and are inspected through POSIX paths. The last suite makes
 * single system calls fail in turn and compares the reported result with the target's state.
 */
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
#include "tests/support/seam_fault.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::Bytes;
using test::TempDir;

// Neighbouring bytes differ by 7 modulo 256 and the sequence repeats after 256 bytes, so a block
// moved by any other distance shows up in a comparison.
Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// Counts the names in a folder. After a copy there should be two, source and target; a temporary
// file left behind would be a third.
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
  // The target keeps its own 0604; only a new target takes the mode of the source.
  EXPECT_EQ(test::modeOf(dir.file("dst")), 0604u);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(CopyFile, FailIfExistsLeavesTheTarget) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("dst"), "old");
  // The third argument asks the call to fail when the target exists.
  EXPECT_FALSE(CopyFileA(dir.windows("src"), dir.windows("dst"), true));
  EXPECT_EQ(test::readFile(dir.file("dst")), test::bytesOf("old"));
}

TEST(CopyFile, FollowsASymlinkAndReplacesWhatItNames) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("real"), "old");
  // The link text is relative, so it is resolved from the link's own folder.
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("link"), false));
  // Renaming a new file onto the link's name would have replaced the link and left the real file
  // old.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(test::readFile(dir.file("real")), test::bytesOf("new"));
}

TEST(CopyFile, HardLinkedTargetIsWrittenInPlaceSoBothNamesSeeIt) {
  TempDir dir;
  test::writeFile(dir.file("src"), "new");
  test::writeFile(dir.file("dst"), "old");
  ASSERT_EQ(::link(dir.file("dst").c_str(), dir.file("other").c_str()), 0);
  ASSERT_TRUE(CopyFileA(dir.windows("src"), dir.windows("dst"), false));
  // Renaming a new file onto dst would separate the two names and leave this one with the old
  // content.
  EXPECT_EQ(test::readFile(dir.file("other")), test::bytesOf("new"));
}

// A file size limit stands in for a full disk: the copy over a hard-linked
// target fails before it has changed a byte of it.
TEST(CopyFile, InPlaceCopyThatCannotGetItsRoomLeavesTheTargetWhole) {
  TempDir dir;
  test::writeFile(dir.file("src"), pattern(200000));
  test::writeFile(dir.file("dst"), pattern(50000));
  ASSERT_EQ(::link(dir.file("dst").c_str(), dir.file("other").c_str()), 0);
  // The limit is set in a child process because it holds for a whole process, and a lowered hard
  // limit cannot be raised again without privilege.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // With SIGXFSZ ignored, going over the limit makes the call fail with an error instead of
  // killing the child. _exit leaves without running destructors or exit handlers that belong to
  // the parent. The exit status is 1 when the copy succeeded, so 0 is the wanted result.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit lies between the old target's 50000 bytes and the source's 200000, so the new
    // content cannot fit.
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

class CopyFileFault : public ::testing::TestWithParam<test::SeamCall> {};

// Whichever write, fsync, close or rename fails, in turn: a copy that
// reports failure leaves the old target whole, one that reports success has
// put the new content in place, and no temporary is left either way.
TEST_P(CopyFileFault, TargetUntouchedWhenTheCopyFailsPartWay) {
  const test::SeamCall call = GetParam();
  TempDir dir;
  bool copied = false;
  int failures = 0;
  test::FaultRun run;
  // Writes both files anew, so that a copy that succeeded in one round cannot pass for the result
  // of the next.
  run.prepare = [&] {
    test::writeFile(dir.file("src"), pattern(200000));
    test::writeFile(dir.file("dst"), "the old target");
  };
  run.act = [&] { copied = CopyFileA(dir.windows("src"), dir.windows("dst"), false); };
  run.check = [&](int nth) {
    SCOPED_TRACE("failing " + std::string(test::seamCallName(call)) + " " + std::to_string(nth));
    // Number 0 must copy. For the others either result is accepted, as long as the target agrees
    // with it.
    if (nth == 0) {
      EXPECT_TRUE(copied);
    }
    if (copied) {
      EXPECT_EQ(test::readFile(dir.file("dst")), pattern(200000));
    } else {
      ++failures;
      EXPECT_EQ(test::readFile(dir.file("dst")), test::bytesOf("the old target"));
    }
    EXPECT_EQ(entriesIn(dir.path()), 2u);
  };
  // A write fails as if the disk were full, the other calls with an input/output error.
  const int total = test::failEachCallInTurn({call}, run, call == test::SeamCall::Write ? ENOSPC : EIO);
  // These two keep the test from passing emptily: the call must have occurred at all, and at least
  // one failure must have reached the caller.
  EXPECT_GT(total, 0);
  EXPECT_GT(failures, 0) << "no failing call made the copy fail";
}

// seamCallName also supplies the test names, so it must give each of these calls a different one.
INSTANTIATE_TEST_SUITE_P(EveryStep, CopyFileFault,
                         ::testing::Values(test::SeamCall::Write, test::SeamCall::Fsync, test::SeamCall::Close,
                                           test::SeamCall::Rename),
                         [](const auto& info) { return std::string(test::seamCallName(info.param)); });

}  // namespace
}  // namespace vek::platform
