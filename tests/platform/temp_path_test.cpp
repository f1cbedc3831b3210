/*
 * Checks how GetTempPathA picks a temporary folder and how GetTempFileNameA names files inside
 * one. The folder tests set environment variables, read the chosen path, and then use
 * tempFolderCandidates() to see which places were tried and why each was refused. Because the
 * answer depends on process-wide state, the variables are set before the call and stay in scope
 * until the results are read. Tests that need a second user or a mount run only as root, and one
 * of them does its lookup in a forked child that has given up root.
 */
#include "platform/temp_path.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

#include <cstring>
#include <functional>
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
  // With "/" already at the end of TMPDIR, appending a separator blindly would give two
  // backslashes in a row.
  EXPECT_EQ(GetTempPathA().find("\\\\"), std::string::npos);
}

TEST(GetTempPath, DefaultIsAPrivatePerUserFolder) {
  ScopedEnv tmp("TMPDIR", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const std::string path = GetTempPathA();
  EXPECT_EQ(path, "Z:\\tmp\\vek-" + std::to_string(::geteuid()) + "\\");
  struct stat st {};
  ASSERT_EQ(::stat(("/tmp/vek-" + std::to_string(::geteuid())).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  // Neither group nor others may write to the folder. The call itself has to leave the folder in
  // place, since stat runs straight after it.
  EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST(GetTempPath, FailsWhenTheFolderHasNoWindowsForm) {
  // /tmp is a usable folder, but with drive Z mapped elsewhere no drive letter leads to it, so the
  // result is empty.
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
    // Under CP1251 the first folder has no spelling and gives an empty path, while the two UTF-8
    // bytes D0 9F of the second become the single byte CF. Before this block the name came back
    // with its UTF-8 bytes unchanged.
    ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
    EXPECT_EQ(GetTempPathA(), "");
    ScopedEnv tmpCyrillic("TMPDIR", cyrillic.c_str());
    EXPECT_EQ(GetTempPathA(), "Z:" + std::string(dir.windows().substr(2)) + "\\\xCF\\");
  }
  // Neither folder was ever made, so a TMPDIR that does not exist yet is accepted, and asking for
  // the path does not create it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

std::string windowsFolder(const std::string& posix) {
  return "Z:" + std::regex_replace(posix, std::regex("/"), "\\") + "\\";
}

// The places in order: each one that cannot hold the libraries is passed
// over for the next, and the list says why.
TEST(GetTempPath, TriesTmpdirThenTheRuntimeFolderThenThePerUserFolderThenTheCache) {
  TempDir tmpdir, runtime, home;
  const std::string open = runtime.file("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  // mkdir's mode is cut by the umask: with 022, 0777 would become 0755 and the folder would not be
  // refused as WritableByOthers. chmod sets the exact bits.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const std::string perUser = windowsFolder("/tmp/vek-" + std::to_string(::geteuid()));
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  ScopedEnv homeVar("HOME", home.path().c_str());
  struct Case {
    const char* tmpdir;
    const char* runtimeDir;
    std::string expected;
    std::vector<TempRefusal> refusals;
  };
  // The candidate list stops at the first accepted place, so its length shows how far the search
  // went: one entry when TMPDIR is taken, three when the per-user folder is. No row gets as far as
  // the cache folder.
  const std::vector<Case> cases = {
      {tmpdir.path().c_str(), runtime.path().c_str(), windowsFolder(tmpdir.path()), {TempRefusal::None}},
      {nullptr, runtime.path().c_str(), windowsFolder(runtime.path()), {TempRefusal::Unset, TempRefusal::None}},
      {nullptr, open.c_str(), perUser, {TempRefusal::Unset, TempRefusal::WritableByOthers, TempRefusal::None}},
      {nullptr, nullptr, perUser, {TempRefusal::Unset, TempRefusal::Unset, TempRefusal::None}},
  };
  for (const Case& c : cases) {
    ScopedEnv t("TMPDIR", c.tmpdir);
    ScopedEnv r("XDG_RUNTIME_DIR", c.runtimeDir);
    EXPECT_EQ(GetTempPathA(), c.expected) << (c.tmpdir ? c.tmpdir : "-") << " " << (c.runtimeDir ? c.runtimeDir : "-");
    std::vector<TempRefusal> refusals;
    for (const TempCandidate& candidate : tempFolderCandidates()) refusals.push_back(candidate.refusal);
    EXPECT_EQ(refusals, c.refusals);
  }
}

// Runs `body` in a child process as user `uid`; its exit status.
int asUser(uid_t uid, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups and gid must change while the process is still root; after setresuid those calls
    // would be refused. Setting the real, effective and saved ids together leaves no way back to
    // root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) _exit(99);
    // _exit skips destructors, so the child's copies of TempDir do not delete folders the parent
    // still uses.
    _exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status; 128 keeps it from passing as 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Another user made /tmp/vek-<uid> first: it is passed over, and the folder
// in the user's cache folder is made and taken.
TEST(GetTempPath, APerUserFolderMadeByAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr uid_t kVictim = 1005, kSquatter = 1006;
  const std::string squatted = "/tmp/vek-" + std::to_string(kVictim);
  // A folder left by an earlier run would make the mkdir below fail.
  std::filesystem::remove_all(squatted);
  ASSERT_EQ(::mkdir(squatted.c_str(), 0755), 0);
  ASSERT_EQ(::chown(squatted.c_str(), kSquatter, kSquatter), 0);
  TempDir home;
  // The child runs as kVictim and must be able to create .cache/vek under this home.
  ASSERT_EQ(::chown(home.path().c_str(), kVictim, kVictim), 0);
  ScopedEnv tmp("TMPDIR", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  ScopedEnv homeVar("HOME", home.path().c_str());
  // The exit status tells the failures apart: 1 for a wrong candidate list, 2 for a wrong path, 99
  // when the user could not be switched. Index 2 is the per-user folder, after the unset TMPDIR
  // and runtime folder.
  const int status = asUser(kVictim, [&] {
    const auto tried = tempFolderCandidates();
    if (tried.size() != 4 || tried[2].refusal != TempRefusal::OtherOwner || tried[2].owner != kSquatter) return 1;
    return GetTempPathA() == windowsFolder(home.file(".cache/vek")) ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(home.file(".cache/vek").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kVictim);
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::filesystem::remove_all(squatted);
}

// $TMPDIR names a shared sticky folder (as /tmp) in which another user made
// the deployment folder first: passed over, where it used to give error 70.
TEST(GetTempPath, ATmpdirWhoseDeploymentFolderAnotherUserMadeIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempDir shared, runtime;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const std::string squatted = shared.file("VekSoftware");
  ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
  ASSERT_EQ(::chown(squatted.c_str(), 1006, 1006), 0);
  ScopedEnv tmp("TMPDIR", shared.path().c_str());
  ScopedEnv r("XDG_RUNTIME_DIR", runtime.path().c_str());
  EXPECT_EQ(GetTempPathA(), windowsFolder(runtime.path()));
  const auto tried = tempFolderCandidates();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0].refusal, TempRefusal::OtherOwner);
  // The level is the subfolder at fault, not TMPDIR itself, so the check reaches one folder below
  // the candidate.
  EXPECT_EQ(tried[0].level, squatted);
  EXPECT_EQ(tried[0].owner, 1006u);
}

// A $TMPDIR on a file system mounted noexec is passed over: no library
// could be loaded from it.
TEST(GetTempPath, ATmpdirMountedNoexecIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  TempDir dir;
  const std::string mounted = dir.file("noexec");
  ASSERT_EQ(::mkdir(mounted.c_str(), 0700), 0);
  // mode=0700 keeps the mounted root private, leaving noexec as the reason for refusal. Even root
  // may lack the right to mount, as in a container, hence the skip.
  if (::mount("none", mounted.c_str(), "tmpfs", MS_NOEXEC, "size=1m,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  TempDir runtime;
  ScopedEnv tmp("TMPDIR", mounted.c_str());
  ScopedEnv r("XDG_RUNTIME_DIR", runtime.path().c_str());
  EXPECT_EQ(GetTempPathA(), windowsFolder(runtime.path()));
  const auto tried = tempFolderCandidates();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0].refusal, TempRefusal::NoExec);
  EXPECT_EQ(tried[0].path, mounted);
  ::umount(mounted.c_str());
}

TEST(GetTempFileName, CreatesUniqueEmptyFilesWithPrefixAndHexName) {
  TempDir dir;
  std::set<std::string> names;
  const std::regex pattern(R"(vek[0-9A-F]{1,4}\.tmp)");
  for (int i = 0; i < 20; ++i) {
    std::string name;
    // A unique value of 0 asks for a free name and creates the file. Only "vek" of the prefix
    // "vekXYZ" is kept, as the pattern requires.
    const uint32_t unique = GetTempFileNameA(dir.windows(), "vekXYZ", 0, name);
    ASSERT_NE(unique, 0u);
    const std::string leaf = name.substr(name.rfind('\\') + 1);
    EXPECT_TRUE(std::regex_match(leaf, pattern)) << leaf;
    EXPECT_TRUE(test::fileExists(dir.file(leaf)));
    EXPECT_TRUE(test::readFile(dir.file(leaf)).empty());
    names.insert(leaf);
  }
  // The files stay in place during the loop, so a repeated name would make the set smaller than
  // 20.
  EXPECT_EQ(names.size(), 20u);
}

TEST(GetTempFileName, AcceptsAFolderWithOrWithoutTrailingBackslash) {
  TempDir dir;
  std::string a, b;
  ASSERT_NE(GetTempFileNameA(dir.windows(), "vek", 0, a), 0u);
  ASSERT_NE(GetTempFileNameA(dir.windows() + "\\", "vek", 0, b), 0u);
  // The leaf names differ, so only the folder parts are compared; a doubled backslash in the
  // second would show up here.
  EXPECT_EQ(a.substr(0, a.rfind('\\')), b.substr(0, b.rfind('\\')));
}

TEST(GetTempFileName, FailsInAMissingOrReadOnlyFolder) {
  TempDir dir;
  std::string name;
  EXPECT_EQ(GetTempFileNameA(dir.windows("missing"), "vek", 0, name), 0u);
  // Root ignores the permission bits, so the read-only case would not fail for it.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_EQ(GetTempFileNameA(dir.windows(), "vek", 0, name), 0u);
    ::chmod(dir.path().c_str(), 0700);
  }
  // One character more than the 246 (MAX_PATH - 14) that Win32 allows for the folder.
  EXPECT_EQ(GetTempFileNameA(std::string(247, 'a'), "vek", 0, name), 0u);
}

TEST(GetTempFileName, NonZeroUniqueOnlyBuildsTheName) {
  TempDir dir;
  std::string name;
  // A nonzero value is returned as given and written in hex after the prefix: 0x1A2B gives
  // vek1A2B.tmp, and no file is created.
  EXPECT_EQ(GetTempFileNameA(dir.windows(), "vek", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(name, dir.windows() + "\\vek1A2B.tmp");
  EXPECT_FALSE(test::fileExists(dir.file("vek1A2B.tmp")));
}

}  // namespace
}  // namespace vek::platform
