// vek against other writers and against paths that mean two things: an
// encode and a tag command on one file, two tag commands at once, ".." after
// a symlink, the leftovers of killed rewrites and rewrites in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include <vek/file_sharing.h>
#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;
const std::string kVek = VEK_INSTALLED_PROGRAM;

class VekFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  std::vector<std::string> argv(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {kVek};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  ProcessResult vek(const std::vector<std::string>& args) { return runProcess(argv(args), options()); }
  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }
  std::string wav(const std::string& name, double seconds) {
    const std::string path = dir_.file(name);
    EXPECT_EQ(cli::writeExampleWav(path, seconds), "");
    return path;
  }
  std::string mp3(const std::string& name, double seconds = 1.0) {
    wav(name + ".wav", seconds);
    EXPECT_EQ(vek({"encode", "--quiet", name + ".wav", name}).exitCode, 0);
    return dir_.file(name);
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

void expectWholeAudio(const Mp3Probe& p, double seconds) {
  ASSERT_TRUE(p.decoded) << p.error;
  ASSERT_GT(p.sampleRate, 0);
  EXPECT_NEAR(static_cast<double>(contentSamples(p)) / p.sampleRate, seconds,
              static_cast<double>(samplesPerFrame(p.mpegVersion)) / p.sampleRate);
}

TEST_F(VekFiles, TagSetDuringTheEncodeOfItsFileFailsAndTheEncodeEndsWhole) {
  constexpr double kSeconds = 300.0;
  wav("long.wav", kSeconds);
  // Split in two, so that the encode runs for seconds: the output is written
  // by the closing segment's control at the start, then held by vek until
  // it joins the stream into it at the end. Tag commands, one after the
  // other from the moment the output exists to the end of the encode, must
  // all be refused: at no moment between those two writers is the file free.
  ChildProcess encode(argv({"encode", "--quiet", "-j", "2", "long.wav", "out.mp3"}), options());
  const std::string out = dir_.file("out.mp3");
  // vek makes the file before any encoder runs; a busy machine may take a
  // while to start it.
  while (!fs::exists(out) && encode.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(fs::exists(out)) << encode.wait().err;
  const std::vector<std::vector<std::string>> commands = {{"tag", "set", "out.mp3", "--v2", "--title", "During"},
                                                          {"tag", "set", "out.mp3", "--v1", "--title", "During"},
                                                          {"tag", "remove", "out.mp3"}};
  // A busy machine may not run vek's main loop for a while just as the
  // closing segment's encoder lets go of the output: vek stopped for half a
  // second right away is the worst case of that.
  encode.signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProcessResult whileStopped = vek(commands[1]);
  encode.signal(SIGCONT);
  EXPECT_EQ(whileStopped.exitCode, 1) << whileStopped.err;
  EXPECT_NE(whileStopped.err.find("is in use"), std::string::npos) << whileStopped.err;
  // Once vek has joined the stream it lets go of the file while it tidies
  // up: a command that gets in then must find the whole file, and its edit
  // must stay.
  int attempts = 0;
  std::optional<size_t> cameAfterTheJoin;
  while (encode.running() && !cameAfterTheJoin) {
    const size_t which = attempts++ % commands.size();
    ProcessResult tag = vek(commands[which]);
    if (tag.exitCode == 0) {
      cameAfterTheJoin = which;
      continue;
    }
    ASSERT_EQ(tag.exitCode, 1) << "attempt " << attempts << ", command " << which << ": " << tag.err;
    EXPECT_NE(tag.err.find("is in use"), std::string::npos) << tag.err;
  }
  EXPECT_GT(attempts, 3);
  ProcessResult encoded = encode.wait();
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  // The Info frame it promises, and the input's samples exactly.
  const Mp3Probe probe = probeMp3(out);
  EXPECT_EQ(probe.infoFrame, "Info");
  expectWholeAudio(probe, kSeconds);
  EXPECT_EQ(probe.samples, static_cast<int64_t>(kSeconds * probe.sampleRate));
  if (cameAfterTheJoin && *cameAfterTheJoin != 2) {
    EXPECT_NE(vek({"tag", "show", "out.mp3", "--json"}).out.find("During"), std::string::npos);
  }
  EXPECT_EQ(vek({"tag", "set", "out.mp3", "--title", "After"}).exitCode, 0);
}

// The user's programs lock in one folder whatever their temporary folders:
// a tag command with another $TMPDIR is still refused while an encode
// writes the file.
TEST_F(VekFiles, TagSetWithAnotherTemporaryFolderIsRefusedDuringAnEncode) {
  constexpr double kSeconds = 300.0;
  wav("long.wav", kSeconds);
  ChildProcess encode(argv({"encode", "--quiet", "-j", "1", "long.wav", "out.mp3"}), options());
  const std::string out = dir_.file("out.mp3");
  for (int i = 0; i < 5000 && !fs::exists(out) && encode.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(fs::exists(out));
  // Stopped while its engine writes the file, long before the end.
  encode.signal(SIGSTOP);
  const std::string otherTmp = dir_.file("other-tmp");
  ASSERT_EQ(mkdir(otherTmp.c_str(), 0700), 0);
  ProcessResult tag =
      runProcess(argv({"tag", "set", "out.mp3", "--title", "During"}), isolatedVek(dir_.path(), otherTmp));
  encode.signal(SIGCONT);
  EXPECT_EQ(tag.exitCode, 1) << tag.err;
  EXPECT_NE(tag.err.find("is in use"), std::string::npos) << tag.err;
  ProcessResult encoded = encode.wait();
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  expectWholeAudio(probeMp3(out), kSeconds);
}

// One job (-j 1, a file too short to split, every file of `vek batch`):
// the engine closes the output at its end, and vek writes the Info frame
// only once its control has seen that end. vek is stopped right in that gap;
// a tag command then must be told the file is in use, and the encode must
// end with the Info frame it promises.
TEST_F(VekFiles, TagSetBetweenTheEncodersEndAndTheInfoFrameFails) {
  constexpr double kSeconds = 15.0;
  wav("in.wav", kSeconds);
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"encode", "--quiet", "-j", "1", "in.wav", "one.mp3"}, "one.mp3"},
      {{"encode", "--quiet", "in.wav", "short.mp3"}, "short.mp3"},
      {{"batch", "--quiet", "-o", "batch", "in.wav"}, "batch/in.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.output);
    const std::string out = dir_.file(c.output);
    // The gap lasts until the control's next tick, up to a quarter of a
    // second: a round whose stop came after it (the Info frame already
    // written, or the whole encode run between two looks) is run again.
    bool stoppedInTheGap = false;
    for (int round = 0; round < 10 && !stoppedInTheGap; ++round) {
      fs::remove(out);
      ChildProcess encode(argv(c.args), options());
      // The engine's writer lock, from its open to its close.
      bool sawWriter = false;
      while (!(sawWriter = vek::fileBeingWritten(out)) && encode.running()) std::this_thread::yield();
      while (vek::fileBeingWritten(out) && encode.running()) std::this_thread::yield();
      encode.signal(SIGSTOP);
      stoppedInTheGap = sawWriter && encode.running() && infoFrameTag(readFile(out)).empty();
      ProcessResult tag;
      if (stoppedInTheGap) tag = vek({"tag", "set", c.output, "--v2", "--title", "Between"});
      encode.signal(SIGCONT);
      if (stoppedInTheGap) {
        EXPECT_EQ(tag.exitCode, 1) << tag.err;
        EXPECT_NE(tag.err.find("is in use"), std::string::npos) << tag.err;
      }
      ProcessResult encoded = encode.wait();
      ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
      const Mp3Probe probe = probeMp3(out);
      EXPECT_EQ(probe.infoFrame, "Info") << "exit 0 without the Info frame";
      EXPECT_EQ(probe.samples, static_cast<int64_t>(kSeconds * probe.sampleRate));
    }
    EXPECT_TRUE(stoppedInTheGap) << "vek was never stopped between the engine's end and its own";
  }
}

TEST_F(VekFiles, TwoTagSetsAtOnceLoseNoEdit) {
  const std::string song = mp3("song.mp3", 3.0);
  int refused = 0, both = 0;
  for (int round = 0; round < 30; ++round) {
    const std::string title = "Title " + std::to_string(round), artist = "Artist " + std::to_string(round);
    ChildProcess a(argv({"tag", "set", "song.mp3", "--v2", "--title", title}), options());
    ChildProcess b(argv({"tag", "set", "song.mp3", "--v2", "--artist", artist}), options());
    ProcessResult ra = a.wait(), rb = b.wait();
    for (const ProcessResult* r : {&ra, &rb}) {
      if (r->exitCode != 0) {
        ++refused;
        EXPECT_EQ(r->exitCode, 1) << r->err;
        EXPECT_NE(r->err.find("is in use"), std::string::npos) << r->err;
      }
    }
    both += ra.exitCode == 0 && rb.exitCode == 0 ? 1 : 0;
    ProcessResult show = vek({"tag", "show", "song.mp3", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    if (ra.exitCode == 0) {
      EXPECT_NE(show.out.find(title), std::string::npos) << "round " << round << " lost the title";
    }
    if (rb.exitCode == 0) {
      EXPECT_NE(show.out.find(artist), std::string::npos) << "round " << round << " lost the artist";
    }
  }
  expectWholeAudio(probeMp3(song), 3.0);
  std::printf("30 rounds: %d refused as in use, %d with both edits written one after the other\n", refused, both);
}

TEST_F(VekFiles, DotDotAfterASymlinkMeansWhatTheKernelMakesOfIt) {
  const std::string input = wav("a.wav", 1.0);
  const Bytes original = readFile(input);
  fs::create_directories(dir_.file("sub/deeper"));
  fs::create_directory_symlink(dir_.file("sub/deeper"), dir_.file("lnk"));
  // Read by its text, lnk/../alias would be alias in this folder: this folder itself.
  fs::create_directory_symlink(dir_.path(), dir_.file("alias"));
  ProcessResult r = vek({"encode", "--quiet", "a.wav", "lnk/../alias/a.wav"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(input), original) << "the input was written over";
  expectWholeAudio(probeMp3(dir_.file("sub/alias/a.wav")), 1.0);

  // Where the kernel's reading leads to the input, it is refused as the same file.
  fs::create_directory_symlink(dir_.path(), dir_.file("sub/back"));
  r = vek({"encode", "--quiet", "a.wav", "lnk/../back/a.wav"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(readFile(input), original) << "the input was written over";
}

TEST_F(VekFiles, TheNextTagCommandRemovesTheLeftoversOfEndedProcessesOnly) {
  mp3("song.mp3");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = dir_.file(".song.mp3.vek-" + std::to_string(gone) + "-1");
  const std::string live = dir_.file(".song.mp3.vek-" + std::to_string(::getpid()) + "-1");
  const std::string other = dir_.file(".song.mp3.vek-notapid");
  // Another user's leftover, and a symlink under such a name, are not ours to remove.
  const std::string foreign = dir_.file(".other.mp3.vek-" + std::to_string(gone) + "-2");
  const std::string link = dir_.file(".link.mp3.vek-" + std::to_string(gone) + "-3");
  for (const std::string& f : {dead, live, other, foreign}) writeFile(f, Bytes(5000, 1));
  const bool asRoot = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;
  fs::create_symlink(dir_.file("song.mp3"), link);
  ASSERT_EQ(vek({"tag", "show", "song.mp3"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_symlink(link));
  if (asRoot) {
    EXPECT_TRUE(fs::exists(foreign));
  }
}

TEST_F(VekFiles, ARewriteInPlaceOfAFileWithHardLinksIsAnnounced) {
  const std::string song = mp3("song.mp3");
  fs::create_hard_link(song, dir_.file("link.mp3"));
  ProcessResult r = vek({"tag", "set", "song.mp3", "--v2", "--title", "Linked"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vek: warning: 'song.mp3' has 2 hard links"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not crash-safe"), std::string::npos) << r.err;
  EXPECT_EQ(fs::hard_link_count(song), 2u);
  EXPECT_EQ(readFile(song), readFile(dir_.file("link.mp3")));
  // A rewrite by rename says nothing.
  const std::string single = mp3("single.mp3");
  r = vek({"tag", "set", "single.mp3", "--v2", "--title", "Alone"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(VekFiles, ARewriteInPlaceInAFolderThatRefusesNewFilesIsAnnounced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run vek as another user";
  // As user 65534, for whom the folder's mode counts.
  char name[] = "/tmp/vek-ro-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string base = name;
  const std::string folder = base + "/ro", song = folder + "/song.mp3";
  fs::create_directories(folder);
  fs::create_directory(base + "/tmp");
  fs::copy_file(mp3("song.mp3"), song);
  for (const std::string& p : {base, folder, song, base + "/tmp"}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ::chmod(base.c_str(), 0755);
  ::chmod((base + "/tmp").c_str(), 0700);
  ::chmod(folder.c_str(), 0555);
  ProcessResult r = runProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kVek, "tag",
                                "set", song, "--v2", "--title", "Kept"},
                               {base,
                                {{"TMPDIR", base + "/tmp"},
                                 {"HOME", base},
                                 {"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"VEK_DRIVE_Z", std::nullopt}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("vek: warning: the folder " + folder + " does not let vek make a file beside"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("not crash-safe"), std::string::npos) << r.err;
  ::chmod(folder.c_str(), 0755);
  fs::remove_all(base);
}

}  // namespace
}  // namespace vek::test
