// Splitting the output path and preparing its folder, on a real file system:
// drive C: and the network root are mapped into a private temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/destination_folder.h"
#include "platform/sys_calls.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

using namespace vek::engine;
namespace fs = std::filesystem;

namespace {

// Drive C: is dir/c, the network root dir/unc (with server srv and share share).
struct MappedDrives {
  // Declared first so that it outlives the two guards below, whose variables point into it.
  vek::test::TempDir dir;
  vek::test::ScopedEnv drive{"VEK_DRIVE_C", nullptr};
  vek::test::ScopedEnv unc{"VEK_UNC_ROOT", nullptr};

  // The folders are made before the variables name them. The last argument of 1 makes setenv
  // replace a value that is already there.
  MappedDrives() {
    fs::create_directories(dir.file("c"));
    fs::create_directories(dir.file("unc/srv/share"));
    ::setenv("VEK_DRIVE_C", dir.file("c").c_str(), 1);
    ::setenv("VEK_UNC_ROOT", dir.file("unc").c_str(), 1);
  }
  // The rest is written with forward slashes: "a/b" gives the folder behind C:\a\b. An empty rest
  // gives the drive's root, which the search for leftovers walks.
  std::string c(const std::string& rest) const { return dir.file("c/" + rest); }
  bool isFolder(const std::string& posix) const { return fs::is_directory(posix); }
  // Does not follow links, so a dangling one still counts as present. A path below a plain file,
  // such as a/f/g where f is a file, counts as absent and does not throw.
  bool exists(const std::string& posix) const { return fs::exists(fs::symlink_status(posix)); }
};

}  // namespace

// Only a backslash separates. The folder keeps its backslash, so folder and name joined give the
// path again; "C:\a/b\c/d.mp3" is cut after the second backslash and leaves "c/d.mp3" as the name.
TEST(SplitOutputPath, SplitsAtTheLastBackslash) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"", "", ""},
      {"song.mp3", "", "song.mp3"},
      {"C:\\out\\song.mp3", "C:\\out\\", "song.mp3"},
      {"C:\\out\\", "C:\\out\\", ""},
      {"C:\\song.mp3", "C:\\", "song.mp3"},
      {"C:/music/song.mp3", "", "C:/music/song.mp3"},
      {"C:\\a/b\\c/d.mp3", "C:\\a/b\\", "c/d.mp3"},
      {"\\\\srv\\share\\x.mp3", "\\\\srv\\share\\", "x.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto parts = SplitOutputPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.fileName, c.name);
  }
}

TEST(PrepareFolder, CreatesMissingLevelsOrFailsWithoutHarm) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; they get the drives as
    // an argument, once those are mapped and before the folder is prepared.
    void (*setUp)(const MappedDrives&);
    const char* folder;
    bool succeeds;
    std::vector<const char*> foldersAfter;  // under drive C:, must exist as folders
    std::vector<const char*> absentAfter;   // under drive C:, must not exist
  };
  auto none = [](const MappedDrives&) {};
  const Case cases[] = {
      {"missing folder", none, "C:\\out\\", true, {"out"}, {}},
      {"without a trailing backslash", none, "C:\\out", true, {"out"}, {}},
      {"several missing levels",
       [](const MappedDrives& m) { fs::create_directory(m.c("a")); },
       "C:\\a\\b\\c\\",
       true,
       {"a/b", "a/b/c"},
       {}},
      {"existing folder", [](const MappedDrives& m) { fs::create_directory(m.c("a")); }, "C:\\a\\", true, {"a"}, {}},
      {"drive root", none, "C:\\", true, {}, {}},
      {"lower-case drive letter", none, "c:\\x\\", true, {"x"}, {}},
      {"the folder is a file",
       [](const MappedDrives& m) { vek::test::writeFile(m.c("a"), "x"); },
       "C:\\a\\",
       false,
       {},
       {}},
      {"a level on the way is a file",
       [](const MappedDrives& m) { vek::test::writeFile(m.c("x"), "x"); },
       "C:\\x\\y\\",
       false,
       {},
       {"x/y"}},
      {"a file above existing folders",
       [](const MappedDrives& m) {
         // Here a is a real folder and a/f a file, so a must survive and nothing may appear below
         // the file.
         fs::create_directory(m.c("a"));
         vek::test::writeFile(m.c("a/f"), "x");
       },
       "C:\\a\\f\\g\\h\\",
       false,
       {"a"},
       {"a/f/g"}},
      {"empty", none, "", false, {}, {}},
      {"one character", none, "C", false, {}, {}},
      {"a second colon", none, "C:\\a:b\\", false, {}, {"a:b", "a"}},
      {"relative path", none, "music\\", false, {}, {}},
      {"rooted path without a drive", none, "\\music\\", false, {}, {}},
      {"a drive that does not exist", none, "Q:\\x\\", false, {}, {}},
      {"the folder part of forward slashes", none, "C:/a/b/", false, {}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, since several use the same name: a is a folder in one and a file in
    // another.
    MappedDrives drives;
    c.setUp(drives);
    // Only zero against non-zero is compared; which code a failure returns is not fixed here.
    EXPECT_EQ(PrepareFolder(c.folder) == 0, c.succeeds);
    for (const char* f : c.foldersAfter) EXPECT_TRUE(drives.isFolder(drives.c(f))) << f;
    for (const char* f : c.absentAfter) EXPECT_FALSE(drives.exists(drives.c(f))) << f;
    // The write probe leaves nothing behind.
    for (const auto& entry : fs::recursive_directory_iterator(drives.c(""))) {
      // rfind limited to position 0 returns 0 only if the name starts with "vek", so no set-up may
      // use such a name.
      EXPECT_NE(entry.path().filename().string().rfind("vek", 0), 0u) << entry.path();
    }
  }
}

TEST(PrepareFolder, RefusesEveryForbiddenCharacterBeforeCreatingAnything) {
  // The string object stops before the terminating zero; looping over the bare literal would try
  // that as a character too.
  for (const char forbidden : std::string("/*?<>\"|")) {
    SCOPED_TRACE(forbidden);
    MappedDrives drives;
    const std::string folder = std::string("C:\\a\\b") + forbidden + "c\\";
    EXPECT_NE(PrepareFolder(folder), 0);
    // The level a is valid and comes before the bad one, so its absence shows that the whole path
    // is checked before the first folder is made.
    EXPECT_FALSE(drives.exists(drives.c("a")));
  }
}

TEST(PrepareFolder, NetworkPathCreatesTheSubFolderOfAnExistingShare) {
  MappedDrives drives;
  EXPECT_EQ(PrepareFolder("\\\\srv\\share\\sub\\deeper\\"), 0);
  EXPECT_TRUE(drives.isFolder(drives.dir.file("unc/srv/share/sub/deeper")));
  // A share cannot be created, so a missing one fails.
  EXPECT_NE(PrepareFolder("\\\\srv\\other\\sub\\"), 0);
  EXPECT_FALSE(drives.exists(drives.dir.file("unc/srv/other")));
  EXPECT_NE(PrepareFolder("\\\\nosuch\\share\\"), 0);
}

TEST(PrepareFolder, FolderThatRefusesNewFilesFailsTheProbe) {
  // A full disk: the folder exists, but no file can be created in it.
  MappedDrives drives;
  fs::create_directory(drives.c("full"));
  vek::platform::SysCallsOverride restore;
  // Only opens that may create a file fail. The others go to the real table, because calling
  // sys().open here would enter this same function again.
  vek::platform::sys().open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) != 0) {
      errno = ENOSPC;
      return -1;
    }
    return vek::platform::realSysCalls().open(path, flags, mode);
  };
  EXPECT_NE(PrepareFolder("C:\\full\\"), 0);
  EXPECT_TRUE(drives.isFolder(drives.c("full")));
}

TEST(PrepareFolder, FolderWithoutWritePermissionFailsTheProbe) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may create files in any folder";
  MappedDrives drives;
  fs::create_directory(drives.c("locked"));
  // Reading and entering stay allowed and only writing is taken away, so the folder is found but a
  // new file in it is refused.
  fs::permissions(drives.c("locked"), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  EXPECT_NE(PrepareFolder("C:\\locked\\"), 0);
  EXPECT_TRUE(drives.isFolder(drives.c("locked")));
}

// The two answers are not opposites: a missing path gets false from both, and so does "..",
// although it exists.
TEST(FolderPredicates, AnswerOnlyForNetworkAndDrivePaths) {
  MappedDrives drives;
  fs::create_directory(drives.c("dir"));
  vek::test::writeFile(drives.c("file"), "x");
  struct Case {
    const char* path;
    bool directory;
    bool nonDirectory;
  };
  const Case cases[] = {
      {"C:\\dir", true, false},
      {"C:\\file", false, true},
      {"C:\\missing", false, false},
      {"\\\\srv\\share", true, false},
      {"C", false, false},
      {"\\", false, false},
      // Neither a network nor a drive path, whatever exists there.
      {"..", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isDirectoryPath(c.path), c.directory);
    EXPECT_EQ(isNonDirectoryPath(c.path), c.nonDirectory);
  }
}
