// Globais: the file-name checks of encode requests, on real files.
#include "control/globais.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::control {
namespace {

// Length plays no part in the answer: 0, 10, 255 and 5000 bytes are all accepted. What counts is
// that the name opens as a file that can be read.
TEST(IsInputReadable, AcceptsFilesOfAnyLengthAndRefusesWhatCannotBeRead) {
  test::TempDir dir;
  test::writeFile(dir.file("empty.wav"), std::string());
  test::writeFile(dir.file("short.wav"), std::string(10, 'x'));
  test::writeFile(dir.file("exactly255.wav"), std::string(255, 'x'));
  test::writeFile(dir.file("long.wav"), std::string(5000, 'x'));
  test::writeFile(dir.file("caf\xc3\xa9.wav"), std::string(3, 'x'));
  std::filesystem::create_directory(dir.file("folder"));

  // The folder exists and is still refused. The last row holds a zero character after the name of
  // an existing file: it must be refused as a whole, not cut there and accepted as short.wav.
  const std::pair<std::string, bool> cases[] = {
      {dir.windows("empty.wav"), true},
      {dir.windows("short.wav"), true},
      {dir.windows("exactly255.wav"), true},
      {dir.windows("long.wav"), true},
      {dir.windows("caf\xc3\xa9.wav"), true},  // a name outside ASCII, through the code page
      {dir.windows("missing.wav"), false},
      {dir.windows("folder"), false},
      {"", false},
      {" ", false},
      {"Q:\\unmapped\\drive.wav", false},
      {dir.windows("short.wav") + std::string(1, '\0') + "x", false},
  };
  for (const auto& [path, readable] : cases) EXPECT_EQ(IsInputReadable(path), readable) << path;
}

TEST(IsInputReadable, RefusesAFileWithoutReadPermission) {
  // Permission bits do not stop root from reading, so the expectation below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::TempDir dir;
  // The file is readable until its mode is set to 0, which leaves the permission as the only
  // reason for the refusal.
  test::writeFile(dir.file("locked.wav"), std::string(10, 'x'));
  ::chmod(dir.file("locked.wav").c_str(), 0);
  EXPECT_FALSE(IsInputReadable(dir.windows("locked.wav")));
}

// What the file system would open: case-sensitive names, the same inode
// however it is reached, and the path itself where a file is missing.
TEST(IsSameName, ComparesTheFilesTheNamesOpen) {
  // Needs a file system that tells upper and lower case apart; otherwise the second write would
  // replace the first file.
  test::TempDir dir;
  test::writeFile(dir.file("Song.wav"), std::string("one"));
  test::writeFile(dir.file("SONG.WAV"), std::string("two"));
  test::writeFile(dir.file("caf\xc3\xa9.wav"), std::string("three"));
  std::filesystem::create_directory(dir.file("sub"));
  // Two ways to one file: the hard link shares its inode, and the symbolic link leads to it when
  // followed.
  std::filesystem::create_hard_link(dir.file("Song.wav"), dir.file("hard.wav"));
  std::filesystem::create_symlink(dir.file("Song.wav"), dir.file("soft.wav"));
  const std::string drive = dir.windows("Song.wav");
  std::string lowerDrive = drive;
  // Lowers the drive letter alone. The cast keeps a negative char from reaching tolower, which is
  // undefined for it.
  lowerDrive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerDrive[0])));

  struct Case {
    std::string a, b;
    bool same;
  };
  // Names that differ only in case are different, even when one or both files are missing. A
  // trailing blank counts as well, so "a " is not "a".
  const Case cases[] = {
      {dir.windows("Song.wav"), dir.windows("Song.wav"), true},
      {dir.windows("Song.wav"), dir.windows("SONG.WAV"), false},  // two files
      {dir.windows("Song.wav"), dir.windows("song.wav"), false},  // the second is missing
      {dir.windows("song.mp3"), dir.windows("SONG.MP3"), false},  // both missing
      {dir.windows("out.mp3"), dir.windows("out.mp3"), true},     // both missing, one path
      {dir.windows("Song.wav"), dir.windows("sub") + "\\..\\Song.wav", true},
      {dir.windows("Song.wav"), dir.windows("hard.wav"), true},
      {dir.windows("Song.wav"), dir.windows("soft.wav"), true},
      {dir.windows("caf\xc3\xa9.wav"), dir.windows("CAF\xc3\x89.WAV"), false},
      {drive, lowerDrive, true},  // the drive letter is not a name
      {"", "", true},
      {"C:\\a.wav", "C:\\a.mp3", false},
      {"a ", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The length decides: a blank or a single zero character makes a name of length 1, although the
// latter would look empty as a C string.
TEST(IsEmptyName, OnlyTheEmptyTextIsEmpty) {
  EXPECT_TRUE(IsEmptyName(""));
  EXPECT_FALSE(IsEmptyName(" "));
  EXPECT_FALSE(IsEmptyName(std::string(1, '\0')));
}

}  // namespace
}  // namespace vek::control
