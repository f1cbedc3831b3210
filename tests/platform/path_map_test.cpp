/*
 * Checks the translation of paths between their Windows and POSIX forms, mostly from tables of
 * inputs and expected results. The mapping depends on environment variables for drives, the
 * network root and the code page, so the tests set those they rely on with `ScopedEnv` before
 * translating. `toPosixPath` and `toWindowsPath` return an optional, and an empty one means the
 * path has no counterpart. The round-trip cases run one function on the result of the other.
 */
#include "platform/path_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::ScopedEnv;

struct MappingCase {
  const char* windows;
  const char* expected;  // nullptr: names nothing
};

class PathMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PathMapping, MapsWindowsPathToPosix) {
  // Fixes the drives the table uses, whatever the environment outside holds. With no setting, `D:`
  // names nothing, while `Z:` falls back to the POSIX root, so `Z:\tmp\song.mp3` becomes
  // `/tmp/song.mp3`.
  ScopedEnv c("VEK_DRIVE_C", "/srv/drive-c");
  ScopedEnv d("VEK_DRIVE_D", nullptr);
  ScopedEnv z("VEK_DRIVE_Z", nullptr);
  ScopedEnv unc("VEK_UNC_ROOT", "/srv/unc");
  const auto& c_ = GetParam();
  auto mapped = toPosixPath(c_.windows);
  if (c_.expected == nullptr) {
    EXPECT_FALSE(mapped.has_value()) << c_.windows << " -> " << mapped.value_or("");
  } else {
    ASSERT_TRUE(mapped.has_value()) << c_.windows;
    EXPECT_EQ(*mapped, c_.expected);
  }
}

// A `..` at the top is dropped, not followed: `C:\..\..\etc\passwd` stays below `/srv/drive-c`,
// and a network path stops at its share. Either slash separates, a trailing one is kept, and a
// relative path gains a leading `./`.
INSTANTIATE_TEST_SUITE_P(
    Table, PathMapping,
    ::testing::Values(
        MappingCase{"C:\\a\\b", "/srv/drive-c/a/b"}, MappingCase{"c:\\a\\b\\", "/srv/drive-c/a/b/"},
        MappingCase{"C:\\", "/srv/drive-c/"}, MappingCase{"C:/a/b", "/srv/drive-c/a/b"}, MappingCase{"z:/x", "/x"},
        MappingCase{"Z:\\tmp\\song.mp3", "/tmp/song.mp3"}, MappingCase{"\\x\\y", "/x/y"}, MappingCase{"/x/y", "/x/y"},
        MappingCase{"\\\\srv\\share\\f", "/srv/unc/srv/share/f"}, MappingCase{"//srv/share/f", "/srv/unc/srv/share/f"},
        MappingCase{"D:\\a", nullptr}, MappingCase{"music\\song.mp3", "./music/song.mp3"},
        MappingCase{"song.mp3", "./song.mp3"}, MappingCase{"", nullptr},
        // ".." never leaves the drive's folder or the share.
        MappingCase{"C:\\..\\..\\etc\\passwd", "/srv/drive-c/etc/passwd"},
        MappingCase{"C:\\a\\.\\b\\..\\c", "/srv/drive-c/a/c"},
        MappingCase{"\\\\srv\\share\\..\\..\\x", "/srv/unc/srv/share/x"}, MappingCase{"\\\\..\\share", nullptr}));

// Unlike `Z:`, network paths have no default place, so without the root they name nothing.
TEST(PathMapping, NetworkPathNeedsUncRoot) {
  ScopedEnv unc("VEK_UNC_ROOT", nullptr);
  EXPECT_FALSE(toPosixPath("\\\\srv\\share\\f").has_value());
}

TEST(PathMapping, ServerAndShareLevelsAreMarked) {
  ScopedEnv unc("VEK_UNC_ROOT", "/srv/unc");
  EXPECT_TRUE(mapWindowsPath("\\\\srv")->isNetworkServerOrShare);
  // The trailing separator adds no level: this is still the share itself.
  EXPECT_TRUE(mapWindowsPath("\\\\srv\\share\\")->isNetworkServerOrShare);
  EXPECT_FALSE(mapWindowsPath("\\\\srv\\share\\sub")->isNetworkServerOrShare);
}

// The explicit length 6 is needed to carry the zero byte and the `b` after it. Built from a plain
// C string, the view would end at `C:\a`, a valid path, just as a POSIX call would stop there and
// reach another file.
TEST(PathMapping, EmbeddedZeroNamesNothing) { EXPECT_FALSE(toPosixPath(std::string_view("C:\\a\0b", 6)).has_value()); }

// Under UTF-8 (the default) a Windows path's bytes are the POSIX name's
// bytes, valid UTF-8 or not; under a single-byte page each byte is its
// character, and a byte the page leaves undefined names nothing.
struct NameCase {
  const char* codePage;  // nullptr: the default
  const char* windows;
  const char* posix;  // nullptr: names nothing
};

class PageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PageNames, MapToTheirPosixBytes) {
  const auto& c = GetParam();
  ScopedEnv page("VEK_ANSI_CODEPAGE", c.codePage);
  const auto posix = toPosixPath(c.windows);
  if (c.posix == nullptr) {
    EXPECT_FALSE(posix.has_value()) << *posix;
  } else {
    ASSERT_TRUE(posix.has_value());
    EXPECT_EQ(*posix, c.posix);
  }
}

// Byte E9 shows the difference: under the default it passes through unchanged, while ISO-8859-1
// reads it as U+00E9 and writes the UTF-8 bytes C3 A9. Byte 81 has no character in CP1252, so the
// whole path is refused.
INSTANTIATE_TEST_SUITE_P(Table, PageNames,
                         ::testing::Values(NameCase{nullptr, "Z:\\tmp\\\xE6\x9D\xB1.mp3",
                                                    "/tmp/\xE6\x9D\xB1.mp3"},                      // 東
                                           NameCase{nullptr, "Z:\\tmp\\caf\xE9", "/tmp/caf\xE9"},  // not UTF-8
                                           NameCase{"UTF-8", "Z:\\tmp\\\xF0\x9F\x98\x80", "/tmp/\xF0\x9F\x98\x80"},
                                           NameCase{"ISO-8859-1", "Z:\\tmp\\caf\xE9", "/tmp/caf\xC3\xA9"},
                                           NameCase{"CP1251", "Z:\\tmp\\\xCF", "/tmp/\xD0\x9F"},      // П
                                           NameCase{"CP1252", "Z:\\tmp\\\x80", "/tmp/\xE2\x82\xAC"},  // €
                                           NameCase{"CP1252", "Z:\\tmp\\\x81", nullptr}));            // undefined

// A path without a drive letter belongs to `Z:`, so it follows the drive to its new folder. With
// `Z:` no longer at the root, `/etc/passwd` lies outside it and loses its Windows form.
TEST(PathMapping, MovedDriveZIsHonoured) {
  ScopedEnv z("VEK_DRIVE_Z", "/home/someone");
  EXPECT_EQ(*toPosixPath("\\docs"), "/home/someone/docs");
  EXPECT_FALSE(toWindowsPath("/etc/passwd").has_value());
}

struct ReverseCase {
  const char* posix;
  const char* windows;
};

class WindowsForm : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(WindowsForm, RoundTrips) {
  ScopedEnv c("VEK_DRIVE_C", "/srv/drive-c");
  ScopedEnv z("VEK_DRIVE_Z", nullptr);
  const auto& c_ = GetParam();
  auto windows = toWindowsPath(c_.posix);
  ASSERT_TRUE(windows.has_value()) << c_.posix;
  EXPECT_EQ(*windows, c_.windows);
  auto back = toPosixPath(*windows);
  ASSERT_TRUE(back.has_value());
  // The Windows forms are compared, not the POSIX ones, because the way back may spell a path
  // differently: `/tmp/./a/../b` becomes `Z:\tmp\b` and returns as `/tmp/b`.
  auto again = toWindowsPath(*back);
  EXPECT_EQ(again.value_or(""), *windows);
}

// The more specific drive wins: `/srv/drive-c` lies under both `Z:` and `C:` and becomes `C:\`.
// The match must end at a whole name, so `/srv/drive-cc/x` stays on `Z:`.
INSTANTIATE_TEST_SUITE_P(Table, WindowsForm,
                         ::testing::Values(ReverseCase{"/tmp/a.mp3", "Z:\\tmp\\a.mp3"}, ReverseCase{"/", "Z:\\"},
                                           ReverseCase{"/srv/drive-c/music/x.wav", "C:\\music\\x.wav"},
                                           ReverseCase{"/srv/drive-c", "C:\\"},
                                           ReverseCase{"/srv/drive-cc/x", "Z:\\srv\\drive-cc\\x"},
                                           ReverseCase{"/tmp/./a/../b", "Z:\\tmp\\b"},
                                           ReverseCase{"/tmp/music/", "Z:\\tmp\\music\\"},
                                           ReverseCase{"/srv/drive-c/", "C:\\"}));

TEST(WindowsForm, RelativePathsBecomeAbsolute) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Both sides are translated under the same environment, so the test holds in whatever folder it
  // is run.
  auto expected = toWindowsPath(std::string(cwd) + "/song.wav");
  EXPECT_EQ(toWindowsPath("song.wav"), expected);
}

// Windows would read the backslash as a separator, and the name would come back as `/tmp/a/b.mp3`,
// a different file.
TEST(WindowsForm, BackslashInANameCannotBeExpressed) { EXPECT_FALSE(toWindowsPath("/tmp/a\\b.mp3").has_value()); }

}  // namespace
}  // namespace vek::platform
