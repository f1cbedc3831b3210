/*
 * Checks the temporary-path functions against the real file system, comparing the Windows-style
 * strings they return with the Unix folders and files behind them. Environment overrides steer the
 * folder lookup and last until the end of their scope, so each one must be in place before the
 * call it affects. The file-name tests pass their folder in directly and then look on disk for
 * what the call left there.
 */
#include "platform/temp_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <regex>
#include <set>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(GetTempPath, IsTheWindowsFormOfTmpdirWithTrailingBackslash) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  EXPECT_EQ(GetTempPathA(), "Z:" + std::regex_replace(dir.path(), std::regex("/"), "\\") + "\\");
  ScopedEnv tmpSlash("TMPDIR", (dir.path() + "/").c_str());
  EXPECT_EQ(GetTempPathA().back(), '\\');
  // The slash already ending TMPDIR must not become a second backslash.
  EXPECT_EQ(GetTempPathA().find("\\\\"), std::string::npos);
}

TEST(GetTempPath, DefaultIsAPrivatePerUserFolder) {
  ScopedEnv tmp("TMPDIR", nullptr);
  const std::string path = GetTempPathA();
  EXPECT_EQ(path, "Z:\\tmp\\vek-" + std::to_string(::geteuid()) + "\\");
  struct stat st {};
  // The path is asked for first because the folder must exist once that call has returned, even on
  // a machine where it was missing.
  ASSERT_EQ(::stat(("/tmp/vek-" + std::to_string(::geteuid())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  // 022 masks the write bits of group and others, so a mode of 0755 or 0700 passes and 0775 fails.
  EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST(GetTempPath, FailsWhenTheFolderHasNoWindowsForm) {
  ScopedEnv z("VEK_DRIVE_Z", "/nonexistent-drive");
  ScopedEnv tmp("TMPDIR", "/tmp");
  EXPECT_EQ(GetTempPathA(), "");
}

// A folder the code page can express is given in the page's bytes; one it
// cannot express is refused, never given with '?' (another folder).
TEST(GetTempPath, FolderNamesInTheCodePage) {
  TempDir dir;
  const std::string cjk = dir.file("\xE6\x97\xA5\xE6\x9C\xAC");
  const std::string cyrillic = dir.file("\xD0\x9F");
  ScopedEnv tmp("TMPDIR", cjk.c_str());
  EXPECT_EQ(GetTempPathA(), "Z:" + std::string(dir.windows().substr(2)) + "\\\xE6\x97\xA5\xE6\x9C\xAC\\");
  {
    ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
    EXPECT_EQ(GetTempPathA(), "");
    ScopedEnv tmpCyrillic("TMPDIR", cyrillic.c_str());
    // The UTF-8 pair D0 9F is U+041F, which CP1251 holds as the single byte CF.
    EXPECT_EQ(GetTempPathA(), "Z:" + std::string(dir.windows().substr(2)) + "\\\xCF\\");
  }
  // Neither folder was created beforehand, so this shows that asking for the path does not create
  // what TMPDIR names.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(GetTempFileName, CreatesUniqueEmptyFilesWithPrefixAndHexName) {
  TempDir dir;
  std::set<std::string> names;
  // Only the first three characters of "vekXYZ" may appear in the name, followed by one to four
  // uppercase hex digits.
  const std::regex pattern(R"(vek[0-9A-F]{1,4}\.tmp)");
  for (int i = 0; i < 20; ++i) {
    std::string name;
    const uint32_t unique = GetTempFileNameA(dir.windows(), "vekXYZ", 0, name);
    ASSERT_NE(unique, 0u);
    const std::string leaf = name.substr(name.rfind('\\') + 1);
    EXPECT_TRUE(std::regex_match(leaf, pattern)) << leaf;
    EXPECT_TRUE(test::fileExists(dir.file(leaf)));
    EXPECT_TRUE(test::readFile(dir.file(leaf)).empty());
    names.insert(leaf);
  }
  // The set drops repeats, so a name handed out twice would leave fewer than 20.
  EXPECT_EQ(names.size(), 20u);
}

TEST(GetTempFileName, AcceptsAFolderWithOrWithoutTrailingBackslash) {
  TempDir dir;
  std::string a, b;
  ASSERT_NE(GetTempFileNameA(dir.windows(), "vek", 0, a), 0u);
  ASSERT_NE(GetTempFileNameA(dir.windows() + "\\", "vek", 0, b), 0u);
  EXPECT_EQ(a.substr(0, a.rfind('\\')), b.substr(0, b.rfind('\\')));
}

TEST(GetTempFileName, FailsInAMissingOrReadOnlyFolder) {
  TempDir dir;
  std::string name;
  EXPECT_EQ(GetTempFileNameA(dir.windows("missing"), "vek", 0, name), 0u);
  // Root may write despite the mode bits, so the read-only case means something only for other
  // users.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_EQ(GetTempFileNameA(dir.windows(), "vek", 0, name), 0u);
    ::chmod(dir.path().c_str(), 0700);
  }
  EXPECT_EQ(GetTempFileNameA(std::string(247, 'a'), "vek", 0, name), 0u);
}

TEST(GetTempFileName, NonZeroUniqueOnlyBuildsTheName) {
  TempDir dir;
  std::string name;
  EXPECT_EQ(GetTempFileNameA(dir.windows(), "vek", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(name, dir.windows() + "\\vek1A2B.tmp");
  // A caller that supplies its own number gets just the name, with no file reserved under it.
  EXPECT_FALSE(test::fileExists(dir.file("vek1A2B.tmp")));
}

}  // namespace
}  // namespace vek::platform
