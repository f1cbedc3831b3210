// The walk from the root to a folder: symlinks resolved level by level, ".."
// taken physically after a symlink, loops and the level at fault reported.
#include "platform/folder_trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

std::string made(const std::string& path, mode_t mode) {
  EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

struct WalkCase {
  const char* what;
  // Builds under the test folder and returns the folder to check.
  std::function<std::string(const std::string& root)> make;
  FolderFault fault;
  const char* level;  // the level reported, below the test folder ("" for none)
  bool atFolder;
};

TEST(FolderChain, WalksFromTheRootAndReportsTheFirstLevelAtFault) {
  const WalkCase cases[] = {
      {"a private folder", [](const std::string& r) { return made(r + "/p", 0700); }, FolderFault::None, "/p", true},
      {"relative symlink above, then .. taken from its target",
       [](const std::string& r) {
         made(r + "/a", 0700);
         made(r + "/a/b", 0700);
         made(r + "/a/c", 0700);
         ::symlink("a/b", (r + "/lnk").c_str());
         return r + "/lnk/../c";  // by text this would be r/c, which does not exist
       },
       FolderFault::None, "/a/c", true},
      {".. after a symlink into an open folder",
       [](const std::string& r) {
         made(r + "/open", 0777);
         made(r + "/open/t", 0700);
         made(r + "/mine", 0700);
         ::symlink((r + "/open/t").c_str(), (r + "/mine/lnk").c_str());
         made(r + "/open/x", 0700);
         return r + "/mine/lnk/../x";
       },
       FolderFault::WritableByOthers, "/open", false},
      {"a symlink loop",
       [](const std::string& r) {
         ::symlink("two", (r + "/one").c_str());
         ::symlink("one", (r + "/two").c_str());
         return r + "/one/x";
       },
       FolderFault::LinkLoop, "", false},
      {"a dangling symlink above",
       [](const std::string& r) {
         ::symlink("nowhere", (r + "/gone").c_str());
         return r + "/gone/x";
       },
       FolderFault::Missing, "/nowhere", false},
      {"a file above",
       [](const std::string& r) {
         ::close(::open((r + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
         return r + "/file/x";
       },
       FolderFault::NotAFolder, "/file", false},
      {"sticky and group-writable above", [](const std::string& r) { return made(made(r + "/s", 01770) + "/t", 0700); },
       FolderFault::None, "/s/t", true},
      {"the folder itself sticky and open", [](const std::string& r) { return made(r + "/s", 01777); },
       FolderFault::WritableByOthers, "/s", true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string folder = c.make(dir.path());
    const FolderCheck check = checkFolderChain(folder);
    EXPECT_EQ(check.fault, c.fault);
    if (*c.level != '\0') {
      EXPECT_EQ(check.level, dir.path() + c.level);
    }
    EXPECT_EQ(check.atFolder, c.atFolder);
  }
}

TEST(FolderChain, TheRootAndRelativePaths) {
  // "/" belongs to root and is not open to others on any sane system.
  EXPECT_EQ(checkFolderChain("/").fault, ::geteuid() == 0 ? FolderFault::None : FolderFault::OtherOwner);
  test::TempDir dir;
  made(dir.file("p"), 0700);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const FolderCheck check = checkFolderChain("p");
  EXPECT_EQ(::chdir(cwd), 0);
  EXPECT_TRUE(check.trusted());
  EXPECT_EQ(check.level, dir.file("p"));
  EXPECT_TRUE(isTrustedFolder(dir.windows("p")));
  EXPECT_FALSE(isTrustedFolder("Q:\\unmapped"));
}

}  // namespace
}  // namespace vek::platform
