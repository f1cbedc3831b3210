/*
 * Runs the Win32-style file calls against real files in a temporary folder. The tests set up and
 * inspect that folder through POSIX paths from `dir.file`, while the calls under test get the
 * Windows form of the same place from `dir.windows`, so both the path mapping and the effect on
 * disk are checked. Paths on `Q:` stand for a drive that maps to nothing. Each test builds its own
 * folder, so none depends on what another left behind.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/file.h"
#include "platform/win32_types.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::TempDir;

TEST(Attributes, ReportDirectoryReadOnlyHiddenAndNormal) {
  TempDir dir;
  test::writeFile(dir.file("plain"), "x");
  test::writeFile(dir.file(".hidden"), "x");
  test::writeFile(dir.file("locked"), "x");
  ::chmod(dir.file("locked").c_str(), 0444);
  // These compare for equality, not for a set bit: the normal value must stand alone, and a hidden
  // or read-only file must carry no second flag. Hidden comes from the leading dot, read-only from
  // a mode without write bits (0444).
  EXPECT_EQ(GetFileAttributesA(dir.windows("plain")), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(dir.windows(".hidden")), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(dir.windows("locked")), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA(dir.windows()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(dir.windows("missing")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("Q:\\unmapped"), INVALID_FILE_ATTRIBUTES);
}

TEST(Attributes, NormalAddsOwnerWriteAndRestoringPutsReadOnlyBack) {
  TempDir dir;
  test::writeFile(dir.file("f"), "x");
  ::chmod(dir.file("f").c_str(), 0444);
  // `saved` holds the read-only flag of mode 0444. Setting normal adds only the owner's write bit,
  // 0444 to 0644, and leaves group and others without it; setting `saved` again takes it away.
  const uint32_t saved = GetFileAttributesA(dir.windows("f"));
  ASSERT_TRUE(SetFileAttributesA(dir.windows("f"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(test::modeOf(dir.file("f")), 0644u);
  ASSERT_TRUE(SetFileAttributesA(dir.windows("f"), saved));
  EXPECT_EQ(test::modeOf(dir.file("f")), 0444u);
  EXPECT_FALSE(SetFileAttributesA(dir.windows("missing"), FILE_ATTRIBUTE_NORMAL));
}

TEST(Folders, CreateOneLevelAndReportFailures) {
  TempDir dir;
  EXPECT_TRUE(CreateDirectoryA(dir.windows("a")));
  EXPECT_FALSE(CreateDirectoryA(dir.windows("a")));                 // exists
  EXPECT_FALSE(CreateDirectoryA(dir.windows("x") + "\\y"));         // parent missing
  EXPECT_TRUE(CreateDirectoryA(dir.windows("a") + "\\b\\", 0700));  // trailing separator
  EXPECT_EQ(test::modeOf(dir.file("a/b")), 0700u);
  test::writeFile(dir.file("file"), "x");
  EXPECT_FALSE(CreateDirectoryA(dir.windows("file") + "\\sub"));  // through a file
  EXPECT_FALSE(CreateDirectoryA("Q:\\nowhere"));
}

TEST(Folders, NetworkServerAndShareCannotBeCreated) {
  TempDir dir;
  // The temporary folder becomes the root of network paths, so `\\server` maps directly below a
  // folder that exists. A missing parent therefore cannot explain the first refusal; once both
  // levels are made by hand, a folder below them can be created.
  test::ScopedEnv unc("VEK_UNC_ROOT", dir.path().c_str());
  EXPECT_FALSE(CreateDirectoryA("\\\\server"));
  EXPECT_FALSE(CreateDirectoryA("\\\\server\\share"));
  ASSERT_EQ(::mkdir(dir.file("server").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("server/share").c_str(), 0700), 0);
  EXPECT_TRUE(CreateDirectoryA("\\\\server\\share\\sub"));
}

TEST(Files, DeleteRemovesFilesOnly) {
  TempDir dir;
  test::writeFile(dir.file("f"), "x");
  EXPECT_TRUE(DeleteFileA(dir.windows("f")));
  EXPECT_FALSE(test::fileExists(dir.file("f")));
  EXPECT_FALSE(DeleteFileA(dir.windows("f")));
  EXPECT_FALSE(DeleteFileA(dir.windows()));
}

TEST(Files, LinkCountCountsHardLinksThroughASymlink) {
  TempDir dir;
  test::writeFile(dir.file("f"), "x");
  // The hard link `g` raises the count from 1 to 2. The symlink `s` adds nothing, but asking
  // through it gives its target's 2, not the link's own count. Zero is left to mean a missing
  // file, since an existing name counts at least 1.
  EXPECT_EQ(linkCount(dir.windows("f")), 1u);
  ASSERT_EQ(::link(dir.file("f").c_str(), dir.file("g").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("f").c_str(), dir.file("s").c_str()), 0);
  EXPECT_EQ(linkCount(dir.windows("f")), 2u);
  EXPECT_EQ(linkCount(dir.windows("s")), 2u);
  EXPECT_EQ(linkCount(dir.windows("missing")), 0u);
}

TEST(Files, OpenModesHaveTheirWindowsMeaning) {
  TempDir dir;
  EXPECT_FALSE(File::open(dir.windows("missing"), File::Mode::Read).isOpen());
  EXPECT_FALSE(File::open(dir.windows("missing"), File::Mode::ReadWriteExisting).isOpen());
  EXPECT_FALSE(File::open(dir.windows(), File::Mode::Read).isOpen());  // a folder is no file
  {
    File out = File::open(dir.windows("f"), File::Mode::CreateTruncate);
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(out.writeAll("hello", 5));
    ASSERT_TRUE(out.close());
  }
  EXPECT_FALSE(File::open(dir.windows("f"), File::Mode::CreateNew).isOpen());
  {
    // The block matters: `rw` must be gone before the append below, which would otherwise be
    // refused as a second writer. Writing at offset 1 turns "hello" into "hEllo", and the append
    // then makes it "hEllo!", 6 bytes.
    File rw = File::open(dir.windows("f"), File::Mode::ReadWriteExisting);
    ASSERT_TRUE(rw.isOpen());
    EXPECT_EQ(rw.size(), 5);
    ASSERT_TRUE(rw.seek(1));
    ASSERT_TRUE(rw.writeAll("E", 1));
    // One writer at a time (share modes): a second open for writing waits for
    // the first to close.
    EXPECT_FALSE(File::open(dir.windows("f"), File::Mode::AppendExisting).isOpen());
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(File::open(dir.windows("f"), File::Mode::Read).isOpen());
  }
  {
    File app = File::open(dir.windows("f"), File::Mode::AppendExisting);
    ASSERT_TRUE(app.writeAll("!", 1));
  }
  EXPECT_EQ(test::readFile(dir.file("f")), test::bytesOf("hEllo!"));
  EXPECT_EQ(fileLength(dir.windows("f")), 6);
  EXPECT_EQ(fileLength(dir.windows("missing")), -1);
  File in = File::open(dir.windows("f"), File::Mode::Read);
  char buffer[16] = {};
  // The buffer is larger than the file, so the first read is short, 6 of 16 bytes, and the next
  // returns 0 for the end of the file, not an error.
  EXPECT_EQ(in.read(buffer, sizeof buffer), 6);
  EXPECT_EQ(in.read(buffer, sizeof buffer), 0);
}

TEST(MoveFile, ReplacesOnlyWhenAsked) {
  TempDir dir;
  test::writeFile(dir.file("a"), "new");
  test::writeFile(dir.file("b"), "old");
  // The refused move must leave `a` in place, or the second call would have nothing to move.
  EXPECT_FALSE(MoveFileExA(dir.windows("a"), dir.windows("b"), 0));
  EXPECT_TRUE(MoveFileExA(dir.windows("a"), dir.windows("b"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(test::readFile(dir.file("b")), test::bytesOf("new"));
  EXPECT_FALSE(test::fileExists(dir.file("a")));
}

}  // namespace
}  // namespace vek::platform
