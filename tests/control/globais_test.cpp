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

TEST(IsInputReadable, AcceptsFilesOfAnyLengthAndRefusesWhatCannotBeRead) {
  test::TempDir dir;
  test::writeFile(dir.file("empty.wav"), std::string());
  test::writeFile(dir.file("short.wav"), std::string(10, 'x'));
  test::writeFile(dir.file("exactly255.wav"), std::string(255, 'x'));
  test::writeFile(dir.file("long.wav"), std::string(5000, 'x'));
  test::writeFile(dir.file("caf\xc3\xa9.wav"), std::string(3, 'x'));
  std::filesystem::create_directory(dir.file("folder"));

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
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::TempDir dir;
  test::writeFile(dir.file("locked.wav"), std::string(10, 'x'));
  ::chmod(dir.file("locked.wav").c_str(), 0);
  EXPECT_FALSE(IsInputReadable(dir.windows("locked.wav")));
}

TEST(IsSameName, ComparesInUpperCaseWithoutNormalisingPaths) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"C:\\Music\\Song.wav", "c:\\music\\SONG.WAV", true},
      {"", "", true},
      {"C:\\a.wav", "C:\\a.mp3", false},
      {"C:\\x\\..\\a.wav", "C:\\a.wav", false},  // the same file written two ways
      {"C:\\caf\xc3\xa9.wav", "C:\\CAF\xc3\x89.WAV", true},  // é and É
      {"stra\xc3\x9f" "e", "STRASSE", false},  // ß has no one-letter capital
      {"a ", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(IsEmptyName, OnlyTheEmptyTextIsEmpty) {
  EXPECT_TRUE(IsEmptyName(""));
  EXPECT_FALSE(IsEmptyName(" "));
  EXPECT_FALSE(IsEmptyName(std::string(1, '\0')));
}

}  // namespace
}  // namespace vek::control
