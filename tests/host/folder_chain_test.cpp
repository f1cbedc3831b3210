// Deployment folder chains: which folders above the deployment folder let a
// host deploy and load, which make it refuse with 70, and the line vek adds
// to that error, naming the folder at fault and what is wrong with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "cli/report/error_report.h"
#include "host/host_error.h"
#include "host/mp3_class.h"
#include "tests/host/host_fixture.h"

namespace vek::host::test {
namespace {

// Used as both user and group id. The expected hints below spell it out as "uid 65534", so the two
// must change together.
constexpr uid_t kNobody = 65534;

// One row of the table. make runs inside the test, once the test folder exists, so the rows can
// describe paths under a root not yet known.
struct Chain {
  const char* name;
  // Builds the chain under `root` and returns the temporary folder to use.
  std::function<std::string(const std::string& root)> make;
  int32_t result;  // 0: deployed and loaded
  // What vek's line says, with ROOT for the test folder; empty when loaded.
  std::string hint;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const Chain& c, std::ostream* os) { *os << c.name; }

// mkdir takes the umask off the mode it is given, so chmod sets the exact one afterwards. With a
// umask of 022 an 0777 folder would otherwise come out as 0755 and no longer be open to others.
std::string folderIn(const std::string& parent, const std::string& name, mode_t mode) {
  const std::string path = parent + "/" + name;
  EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

// The target is stored as text and need not exist; callers here make it first and pass its full
// path.
std::string linkIn(const std::string& parent, const std::string& name, const std::string& target) {
  const std::string path = parent + "/" + name;
  EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
  return path;
}

// lchown changes a link itself and not the folder it points to. GTEST_SKIP leaves just this
// function, so the caller runs on, and the test body has to ask whether it was skipped.
void giveAway(const std::string& path) {
  if (::lchown(path.c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "needs root to give a folder away";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at each position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The middle part shared by the hints about a folder above. It is a std::string so that the
// literals before and after it can be joined with +.
const std::string kAbove =
    "; every folder above it must belong to you or to root and be writable by neither group nor others "
    "unless it is sticky (as /tmp is): ";

class DeploymentFolderChain : public ::testing::TestWithParam<Chain> {};

TEST_P(DeploymentFolderChain, DeploysOrRefusesWith70AndVekNamesTheFolderAtFault) {
  const Chain& c = GetParam();
  vek::test::TempDir dir;
  const std::string temp = c.make(dir.path());
  // Without root, giveAway could not change the owner, and the chain would not be the one the row
  // describes.
  if (::testing::Test::IsSkipped()) return;
  // TMPDIR has to point into the chain before Init looks for the deployment folder, and it stays
  // set until the hint has been made.
  vek::test::ScopedTmpdir tmpdir(temp);

  struct stat st {};
  const std::string deployFolder = temp + "/VekSoftware";
  // lstat does not follow links, so a symbolic link in the deployment folder's place counts as
  // standing, even if it leads nowhere.
  const bool stoodBefore = ::lstat(deployFolder.c_str(), &st) == 0;
  MP3Class host(environment());
  int32_t result = 0;
  try {
    host.Init(false);
  } catch (const HostError& e) {
    result = e.number();
  }
  // Asked for after a successful Init too, but then only printed: rows with result 0 have an empty
  // hint, which is not compared.
  std::string hint = cli::errorHint(kErrorFolder);
  std::cout << "[ chain    ] " << c.name << ": " << result << "\n  " << replaceAll(hint, dir.path(), "ROOT");
  EXPECT_EQ(result, c.result);
  if (result == kErrorFolder) {  // nothing is made on a way that others may change
    // Compared with the state before and not with "absent", because in DeploymentFolderIsASymlink
    // the name exists from the start and must still be there after the refusal.
    EXPECT_EQ(::lstat(deployFolder.c_str(), &st) == 0, stoodBefore);
  }
  if (!c.hint.empty()) {
    EXPECT_EQ(hint, replaceAll(c.hint, "ROOT", dir.path()) + "\n");
  }
  if (result == 0) host.Deinit();
}

// The last argument makes each row's name part of its test name, so names must be unique and hold
// only letters and digits, as these do.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeploymentFolderChain,
    ::testing::Values(
        Chain{"PrivateFolders", [](const std::string& r) { return folderIn(r, "home", 0700); }, 0, ""},
        Chain{"FolderAboveOpenToAllWithoutSticky",
              [](const std::string& r) { return folderIn(folderIn(r, "open", 0777), "t", 0700); }, kErrorFolder,
              "vek: the folder ROOT/open above the deployment folder ROOT/open/t/VekSoftware has mode 0777 "
              "without the sticky bit" +
                  kAbove + "run 'chmod go-w ROOT/open', or point TMPDIR at another folder"},
        Chain{"FolderAboveWritableByGroup",
              [](const std::string& r) { return folderIn(folderIn(r, "team", 0770), "t", 0700); }, kErrorFolder,
              "vek: the folder ROOT/team above the deployment folder ROOT/team/t/VekSoftware has mode 0770 "
              "without the sticky bit" +
                  kAbove + "run 'chmod go-w ROOT/team', or point TMPDIR at another folder"},
        Chain{"StickyFolderAboveAsTmp",
              [](const std::string& r) { return folderIn(folderIn(r, "tmp", 01777), "mine", 0700); }, 0, ""},
        Chain{"FolderAboveOfAnotherUser",
              [](const std::string& r) {
                // Mode 0755 keeps group and others from writing, so the owner is the one thing
                // wrong. The inner folder is made before the outer one is given away and still
                // belongs to the caller.
                const std::string theirs = folderIn(r, "theirs", 0755);
                const std::string t = folderIn(theirs, "t", 0700);
                giveAway(theirs);
                return t;
              },
              kErrorFolder,
              "vek: the folder ROOT/theirs above the deployment folder ROOT/theirs/t/VekSoftware belongs to "
              "another user (uid 65534)" +
                  kAbove + "point TMPDIR at another folder"},
        Chain{"TemporaryFolderIsYourSymlinkToAPrivateFolder",
              [](const std::string& r) { return linkIn(r, "link", folderIn(r, "real", 0700)); }, 0, ""},
        Chain{"SymlinkAboveToAPrivateFolder",
              [](const std::string& r) {
                // The returned path reaches t through the link, although t was made in the real
                // folder. A link of one's own in the middle of the path is accepted when what it
                // leads to is private.
                linkIn(r, "up", folderIn(r, "real", 0700));
                folderIn(r + "/real", "t", 0700);
                return r + "/up/t";
              },
              0, ""},
        Chain{"YourSymlinkIntoAnOpenFolder",
              [](const std::string& r) { return linkIn(r, "link", folderIn(folderIn(r, "open", 0777), "t", 0700)); },
              kErrorFolder,
              "vek: the folder ROOT/open above the deployment folder ROOT/link/VekSoftware has mode 0777 "
              "without the sticky bit" +
                  kAbove + "run 'chmod go-w ROOT/open', or point TMPDIR at another folder"},
        Chain{"AnotherUsersSymlinkInAStickyFolder",
              [](const std::string& r) {
                // The sticky tmp folder is accepted and the link's target is private, so the
                // refusal can come only from the owner of the link. The hint therefore names the
                // link and not its target.
                const std::string link = linkIn(folderIn(r, "tmp", 01777), "planted", folderIn(r, "real", 0700));
                giveAway(link);
                return link;
              },
              kErrorFolder,
              "vek: the folder ROOT/tmp/planted above the deployment folder ROOT/tmp/planted/VekSoftware is a "
              "symbolic link of another user (uid 65534)" +
                  kAbove + "point TMPDIR at another folder"},
        Chain{"DeploymentFolderIsASymlink",
              [](const std::string& r) {
                // The link takes the deployment folder's own name, so the fault lies in that
                // folder and not above it, and the hint does without kAbove.
                linkIn(r, "VekSoftware", folderIn(r, "real", 0700));
                return r;
              },
              kErrorFolder,
              "vek: the deployment folder ROOT/VekSoftware is a symbolic link; it must be a folder of yours that "
              "group and others cannot write (mode 0700): remove it, or point TMPDIR at another folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vek::host::test
