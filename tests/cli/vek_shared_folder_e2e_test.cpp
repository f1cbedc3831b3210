// vek in a shared sticky folder (as /tmp is), attacked by another local
// user: a victim (uid 1001) writes there while an attacker (uid 1002) has
// put a symbolic link or a file of their own at the victim's output name.
// The kernel's fs.protected_symlinks and fs.protected_regular are turned
// off for the test, so that what refuses the attack is vek's own rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;
// Runs the installed vek as an unprivileged user against a world-writable sticky folder and checks
// which output names it refuses. The fixture, as root, lowers two kernel settings, builds a shared
// folder beside a private home, and puts both back in order afterwards. Each test plants links or
// files under chosen owners, runs vek through `victim()`, then judges the exit code, the message
// and the bytes on disk. Two tests expect refusal; the last expects success, so a rule that
// refused everything would fail too.
const std::string kVek = VEK_INSTALLED_PROGRAM;
// Used only as numbers, by chown and setpriv, so the machine needs no accounts with these ids.
constexpr uid_t kVictim = 1001, kAttacker = 1002;

// A file that cannot be opened gives an empty string, which `SetUp` takes as "no such setting".
std::string readSysctl(const std::string& path) {
  std::ifstream in(path);
  std::string value;
  in >> value;
  return value;
}

// Closes before testing the stream, because the buffered text may reach the kernel only then, and
// reads the value back so that a write without effect counts as failure.
bool writeSysctl(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << value << "\n";
  out.close();
  return out.good() && readSysctl(path) == value;
}

class VekSharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Root is needed to change owners, to switch uid and to write the settings. A skip here still
    // runs `TearDown`, which therefore copes with an empty `base_`.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    for (const char* name : {"protected_symlinks", "protected_regular"}) {
      const std::string path = std::string("/proc/sys/fs/") + name;
      const std::string old = readSysctl(path);
      if (old.empty()) GTEST_SKIP() << "no " << path;
      if (old != "0" && !writeSysctl(path, "0")) GTEST_SKIP() << "cannot turn " << path << " off";
      // Saved one by one, so that if the second setting makes the test skip, `TearDown` still
      // restores the first.
      saved_.push_back({path, old});
    }
    char name[] = "/tmp/vek-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    base_ = name;
    // mkdtemp makes the folder 0700 for root; without this uid 1001 could not pass through it to
    // its home or the shared folder.
    ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    shared_ = base_ + "/shared";
    home_ = base_ + "/victim";
    fs::create_directories(shared_);
    // Set by chmod because the mode at creation is cut by the umask. Root stays the owner, which
    // the uid 0 link in the last test depends on.
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);  // root's, as /tmp is
    fs::create_directories(home_ + "/tmp");
    fs::create_directories(home_ + "/music");
    ASSERT_EQ(cli::writeExampleWav(home_ + "/in.wav", 1.0), "");
    writeFile(home_ + "/.bashrc", std::string("# the victim's own settings\n"));
    writeFile(home_ + "/notes.txt", std::string("private notes of the victim\n"));
    // Root created all of these; the empty name stands for the home folder itself.
    for (const char* p : {"", "/tmp", "/music", "/in.wav", "/.bashrc", "/notes.txt"}) {
      ASSERT_EQ(::chown((home_ + p).c_str(), kVictim, kVictim), 0);
    }
    ASSERT_EQ(::chmod(home_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod((home_ + "/tmp").c_str(), 0700), 0);
  }

  void TearDown() override {
    // remove_all deletes symbolic links without following them.
    if (!base_.empty()) fs::remove_all(base_);
    for (const auto& [path, value] : saved_) writeSysctl(path, value);
  }

  ProcessResult victim(std::vector<std::string> args) {
    // setpriv replaces itself with vek, so the exit code is vek's own. Clearing the groups keeps
    // root's supplementary groups from giving the victim extra access.
    std::vector<std::string> argv = {
        "/usr/bin/setpriv", "--reuid", std::to_string(kVictim), "--regid", std::to_string(kVictim),
        "--clear-groups",   kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions o = isolatedVek(home_, home_ + "/tmp");
    o.env.push_back({"HOME", home_});
    return runProcess(argv, o);
  }

  // A symbolic link at `name` in the shared folder, owned by `owner`.
  std::string linkIn(const std::string& name, const std::string& target, uid_t owner) {
    const std::string link = shared_ + "/" + name;
    fs::create_symlink(target, link);
    // lchown changes the link itself; chown would follow it and give away the target, such as
    // `.bashrc`.
    EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
    return link;
  }

  std::string base_, shared_, home_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(VekSharedFolder, AnotherUsersSymlinkIsNotFollowed) {
  // The targets belong to the victim, so file permissions alone would let vek write them. Their
  // bytes are kept here and compared after all the commands have run.
  const Bytes bashrc = readFile(home_ + "/.bashrc"), notes = readFile(home_ + "/notes.txt");
  linkIn("out.mp3", home_ + "/.bashrc", kAttacker);
  linkIn("notes.mp3", home_ + "/notes.txt", kAttacker);
  linkIn("example.wav", home_ + "/.bashrc", kAttacker);
  linkIn("in.mp3", home_ + "/.bashrc", kAttacker);
  linkIn("plain.mp3", home_ + "/.bashrc", kAttacker);
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // `shown` is the path the message must quote. For batch it is derived: `in.wav` with `-o` the
  // shared folder gives `in.mp3` there, where a link waits.
  const std::vector<Case> cases = {
      {{"encode", "--quiet", "in.wav", shared_ + "/out.mp3"}, shared_ + "/out.mp3"},
      {{"encode", "--quiet", "-j", "1", "--title", "T", "in.wav", shared_ + "/out.mp3"}, shared_ + "/out.mp3"},
      {{"batch", "--quiet", "-o", shared_, "in.wav"}, shared_ + "/in.mp3"},
      {{"tag", "set", shared_ + "/notes.mp3", "--title", "Hijacked"}, shared_ + "/notes.mp3"},
      {{"tag", "remove", shared_ + "/plain.mp3"}, shared_ + "/plain.mp3"},
      {{"example", shared_ + "/example.wav"}, shared_ + "/example.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProcessResult r = victim(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("'" + c.shown + "' is a symbolic link of another user in a shared folder; not followed"),
              std::string::npos)
        << r.err;
  }
  EXPECT_TRUE(readFile(home_ + "/.bashrc") == bashrc) << "~/.bashrc was written";
  EXPECT_TRUE(readFile(home_ + "/notes.txt") == notes) << "the private notes were written";
}

TEST_F(VekSharedFolder, AnotherUsersFileAtTheOutputNameIsNotWritten) {
  // Made first by the attacker, readable and writable by all, to be read
  // once the victim's MP3 is in it.
  for (const char* name : {"out.mp3", "in.mp3", "example.wav"}) {
    const std::string path = shared_ + "/" + name;
    writeFile(path, std::string());
    ASSERT_EQ(::chown(path.c_str(), kAttacker, kAttacker), 0);
    // With 0666 the victim may open the file for writing, so the refusal has to come from who owns
    // it.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"encode", "--quiet", "in.wav", shared_ + "/out.mp3"}, shared_ + "/out.mp3"},
      {{"batch", "--quiet", "-o", shared_, "in.wav"}, shared_ + "/in.mp3"},
      {{"example", shared_ + "/example.wav"}, shared_ + "/example.wav"},
  };
  for (const auto& [args, shown] : cases) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = victim(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("'" + shown + "' is a file of another user in a shared folder; not written"),
              std::string::npos)
        << r.err;
    // The size is checked besides the exit code, since a command could write data first and fail
    // later.
    EXPECT_EQ(fs::file_size(shown), 0u) << "the victim's data went into the attacker's file";
  }
}

TEST_F(VekSharedFolder, TheUsersOwnAndTheFolderOwnersLinksAndNewFilesAreWritten) {
  const std::string target = home_ + "/music/out.mp3";
  // `uid_t{0}` gives both list elements one type; a plain 0 would be an int and the loop would not
  // compile.
  for (uid_t owner : {kVictim, uid_t{0}}) {
    SCOPED_TRACE("link of uid " + std::to_string(owner));
    // Clears the previous round's MP3, so that the probe below cannot pass on an old file. In the
    // first round there is nothing to remove, which is no error.
    fs::remove(target);
    const std::string link = linkIn("mine.mp3", target, owner);
    ProcessResult r = victim({"encode", "--quiet", "in.wav", link});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Probes the target and not the link: had vek replaced the link with a new file, the target
    // would be missing.
    Mp3Probe p = probeMp3(target);
    EXPECT_TRUE(p.decoded) << p.error;
    EXPECT_EQ(vek::test::infoFrameTag(readFile(target)), "Info");
    r = victim({"tag", "set", link, "--title", "Mine"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Removes the link only. The next round needs the name free, as create_symlink throws when it
    // exists.
    fs::remove(link);
  }
  // A new name in the shared folder, and the victim's own file there.
  for (int round = 0; round < 2; ++round) {
    // Round 0 creates `new.mp3`; round 1 finds it there, owned by uid 1001, and must be allowed to
    // write it again.
    ProcessResult r = victim({"encode", "--quiet", "in.wav", shared_ + "/new.mp3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((shared_ + "/new.mp3").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_TRUE(probeMp3(shared_ + "/new.mp3").decoded);
  }
  EXPECT_EQ(victim({"example", shared_ + "/new.wav"}).exitCode, 0);
}

}  // namespace
}  // namespace vek::test
