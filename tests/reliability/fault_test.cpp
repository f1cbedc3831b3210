// Faults of the file system met by the built engine library, each checked by
// what stays on disk: a full disk (a file-size limit, RLIMIT_FSIZE with
// SIGXFSZ ignored, set in the runner's own process) while a job encodes and
// while a tag rewrite builds its temporary file; folders that refuse new
// files (for a user: as root the runner drops to user 65534, since root may
// write anywhere); an input file cut short while it is encoded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "tests/engine/engine_harness.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string passfiles(const Deployment& d, const std::string& output) {
  return "passfiles=" + d.windows("in.wav") + "|" + output;
}

Bytes audio(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return b;
}

// A 2.3 tag with a frame that is carried over and one that is replaced.
Bytes taggedAudio(size_t n) {
  Bytes tag;
  for (const Bytes& piece :
       {bytesOf("ID3"), Bytes{3, 0, 0, 0, 0, 0, 34}, bytesOf("PRIV"), Bytes{0, 0, 0, 6, 0, 0}, bytesOf("owner"),
        Bytes{0}, bytesOf("TIT2"), Bytes{0, 0, 0, 4, 0, 0, 0}, bytesOf("old"), audio(n)}) {
    tag.insert(tag.end(), piece.begin(), piece.end());
  }
  return tag;
}

Bytes withTrailer(Bytes b) {
  Bytes trailer = bytesOf("TAG");
  trailer.resize(127, 'x');
  trailer.push_back(255);
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

// Makes the test folder usable by the user the runner drops to when started
// as root (65534); false when that is refused. Call it before taking a
// snapshot: it changes the owner of every file.
bool prepareForUser(const Deployment& d) { return ::geteuid() != 0 || giveToNobody(d.dir().path()); }

// Runs the runner as a user for whom file permissions hold: as root it drops
// to user 65534; nullopt when the system does not let it.
std::optional<RunnerOutput> runAsUser(const std::vector<std::string>& arguments) {
  RunnerOutput out = runEngine(concat({"--as-nobody"}, arguments));
  if (out.exitStatus == 3) return std::nullopt;
  return out;
}

}  // namespace

TEST(FullDisk, EncodeEndsWith107AndHarmsNothingElse) {
  Deployment d;
  writeToneWav(d.file("in.wav"), 2, 44100, 5 * 44100);
  const std::string engine = copyEngine(d.dir().path());
  ASSERT_EQ(runEngine({engine, passfiles(d, d.windows("full.mp3")), "wait"}).result("wait"), 0);
  const Bytes full = readFile(d.file("full.mp3"));
  ASSERT_GT(full.size(), 60000u);

  struct Case {
    size_t limit;
    bool vbr;
  };
  for (const Case c : {Case{0, false}, Case{4096, false}, Case{30000, false}, Case{30000, true}}) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.vbr ? ", VBR" : ""));
    const Snapshot before = snapshot(d.dir().path());
    const RunnerOutput out = runEngine({"--fsize=" + std::to_string(c.limit), engine, c.vbr ? "vbr#1" : "vbr#0",
                                        passfiles(d, d.windows("out.mp3")), "wait"});
    EXPECT_EQ(out.result("wait"), 107);
    // The output holds what could be written, up to the limit; nothing else
    // changed, and no probe file was left in the output folder.
    const Bytes written = readFile(d.file("out.mp3"));
    EXPECT_EQ(written.size(), c.limit);
    if (!c.vbr) {
      EXPECT_TRUE(std::equal(written.begin(), written.end(), full.begin()));
    }
    Snapshot after = snapshot(d.dir().path());
    EXPECT_EQ(after.erase("out.mp3"), 1u);
    EXPECT_EQ(after, before) << snapshotDiff(before, after);
    fs::remove(d.file("out.mp3"));
  }
}

TEST(FullDisk, TagRewriteFailsAndLeavesTheTargetByteForByte) {
  Deployment d;
  const std::string engine = copyEngine(d.dir().path());
  const std::string temp = d.windows("VekSoftware");  // as the control sends it
  const std::string target = d.windows("song.mp3");
  struct Case {
    const char* what;
    Bytes original;
    std::vector<std::string> steps;
    size_t limit;
    int32_t result;
    const char* keyword;
  };
  const Case cases[] = {
      {"setid3v2 on an untagged file, disk full at once", audio(300000), v2WriteSteps(temp, target), 0, 6, "setid3v2"},
      {"setid3v2 on an untagged file, full while copying the audio", audio(300000), v2WriteSteps(temp, target), 100000,
       6, "setid3v2"},
      {"setid3v2 replacing a tag, full after the frames", taggedAudio(300000), v2WriteSteps(temp, target), 1000, 6,
       "setid3v2"},
      {"remove_id3v2_tag, disk full at once", taggedAudio(300000), v2RemoveSteps(temp, target), 0, 6,
       "remove_id3v2_tag"},
      {"remove_id3v2_tag, full while copying the audio", taggedAudio(300000), v2RemoveSteps(temp, target), 200000, 6,
       "remove_id3v2_tag"},
      {"setid3v1 appending a trailer", audio(300000), v1WriteSteps(target), 1000, 2, "setid3v1"},
      {"setid3v1 replacing a trailer", withTrailer(audio(300000)), v1WriteSteps(target), 1000, 2, "setid3v1"},
      // A trailer across two blocks is written through a copy of the file.
      {"setid3v1 replacing a trailer across blocks", withTrailer(audio(73 * 4096 - 64)), v1WriteSteps(target), 1000, 2,
       "setid3v1"},
      {"setid3v1 appending a trailer across blocks", audio(73 * 4096 - 64), v1WriteSteps(target), 200000, 2,
       "setid3v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(d.file("song.mp3"), c.original);
    const Snapshot before = snapshot(d.dir().path());
    const RunnerOutput out = runEngine(concat({"--fsize=" + std::to_string(c.limit), engine}, c.steps));
    EXPECT_EQ(out.result(c.keyword), c.result);
    EXPECT_EQ(readFile(d.file("song.mp3")), c.original);
    const Snapshot after = snapshot(d.dir().path());
    EXPECT_EQ(after, before) << snapshotDiff(before, after);
  }
  // The same commands without a limit do rewrite the file: the limit made
  // them fail.
  writeFile(d.file("song.mp3"), taggedAudio(300000));
  EXPECT_EQ(runEngine(concat({engine}, v2WriteSteps(temp, target))).result("setid3v2"), 0);
  EXPECT_NE(readFile(d.file("song.mp3")), taggedAudio(300000));
}

TEST(RefusingFolders, OutputFolderWithoutWritePermissionGives111AndStaysEmpty) {
  Deployment d;
  writeToneWav(d.file("in.wav"), 2, 44100, 4410);
  const std::string engine = copyEngine(d.dir().path());
  fs::create_directory(d.file("locked"));
  ::chmod(d.file("locked").c_str(), 0555);
  if (!prepareForUser(d)) GTEST_SKIP() << "cannot give the test folder to another user";
  for (const std::string& output : {d.windows("locked") + "\\out.mp3", d.windows("locked") + "\\sub\\out.mp3"}) {
    SCOPED_TRACE(output);
    const Snapshot before = snapshot(d.dir().path());
    const auto out = runAsUser({engine, passfiles(d, output), "wait"});
    if (!out) GTEST_SKIP() << "cannot run as a user for whom permissions hold";
    EXPECT_EQ(out->result("wait"), 111);
    EXPECT_TRUE(fs::is_empty(d.file("locked")));
    const Snapshot after = snapshot(d.dir().path());
    EXPECT_EQ(after, before) << snapshotDiff(before, after);
  }
  // The same folder made writable takes the file.
  ::chmod(d.file("locked").c_str(), 0755);
  const auto out = runAsUser({engine, passfiles(d, d.windows("locked") + "\\out.mp3"), "wait"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->result("wait"), 0);
}

TEST(RefusingFolders, TemporaryFolderThatRefusesFilesGives2AndTouchesNothing) {
  Deployment d;
  const std::string engine = copyEngine(d.dir().path());
  const std::string target = d.windows("song.mp3");
  fs::create_directory(d.file("locked"));
  ::chmod(d.file("locked").c_str(), 0555);
  writeFile(d.file("plain-file"), "not a folder");
  writeFile(d.file("song.mp3"), "");
  const bool canRunAsUser = prepareForUser(d);
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    const char* keyword;
    bool asUser;  // the refusal is a permission, which holds only for a user
  };
  const Case cases[] = {
      {"setid3v2, folder without write permission", v2WriteSteps(d.windows("locked"), target), "setid3v2", true},
      {"remove_id3v2_tag, folder without write permission", v2RemoveSteps(d.windows("locked"), target),
       "remove_id3v2_tag", true},
      {"setid3v2, the folder is a file", v2WriteSteps(d.windows("plain-file"), target), "setid3v2", false},
      {"remove_id3v2_tag, the folder is a file", v2RemoveSteps(d.windows("plain-file"), target), "remove_id3v2_tag",
       false},
  };
  const Bytes original = taggedAudio(5000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(d.file("song.mp3"), original);
    const Snapshot before = snapshot(d.dir().path());
    const std::vector<std::string> arguments = concat({engine}, c.steps);
    std::optional<RunnerOutput> out;
    if (!c.asUser) {
      out = runEngine(arguments);
    } else if (canRunAsUser) {
      out = runAsUser(arguments);
    }
    if (!out) {
      std::cout << "[  SKIPPED ] " << c.what << ": cannot run as a user for whom permissions hold\n";
      continue;
    }
    EXPECT_EQ(out->result(c.keyword), 2);
    const Snapshot after = snapshot(d.dir().path());
    EXPECT_EQ(after, before) << snapshotDiff(before, after);
  }
}

namespace {

// The samples of sound an output being written holds so far (0 before its
// first frame).
int64_t samplesWrittenSoFar(const std::string& path) {
  std::error_code ec;
  if (fs::file_size(path, ec) == 0 || ec) return 0;
  const Mp3Probe probe = probeMp3(path);
  return probe.decoded ? std::max<int64_t>(0, contentSamples(probe)) : 0;
}

}  // namespace

TEST(ShrinkingInput, FileCutShortDuringTheJobEndsItCleanlyAtTheNewEnd) {
  constexpr int64_t kFrames = 60 * 44100;
  constexpr int64_t kFiveSeconds = 5 * 44100;
  constexpr int64_t kSlack = 10 * 1152;  // a chunk read ahead, libmp3lame's buffer and flush
  struct Case {
    const char* what;
    bool ahead;     // cut five seconds ahead of where the job is, or to nothing
    uintmax_t odd;  // bytes beyond whole sample frames
  };
  const Case cases[] = {
      // Ahead of where the job reads: it reads on to the new end.
      {"cut ahead of the job", true, 0},
      // Behind it: the next read finds the end, the stream is flushed.
      {"cut to nothing", false, 0},
      {"cut ahead to an odd length", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment d;
    writeToneWav(d.file("in.wav"), 2, 44100, kFrames);
    EngineLibrary engine(d.dir());
    ASSERT_EQ(engine.passFiles(d.windows("in.wav"), d.windows("out.mp3")), 0);
    engine("pause");  // holds the job between two chunks
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(engine("intreturn"), 1000);
    // Where the job stands depends on when the pause came; the cut is
    // placed from there.
    const int64_t done = samplesWrittenSoFar(d.file("out.mp3"));
    ASSERT_LT(done + kFiveSeconds + kSlack, kFrames);
    const int64_t end = c.ahead ? done + kFiveSeconds : 0;
    fs::resize_file(d.file("in.wav"), c.ahead ? 44 + 4 * static_cast<uintmax_t>(end) + c.odd : 0);
    engine("resume");
    EXPECT_EQ(engine.waitForJob(), 0);
    const Mp3Probe probe = probeMp3(d.file("out.mp3"));
    ASSERT_TRUE(probe.decoded) << probe.error;
    if (c.ahead) {
      EXPECT_NEAR(static_cast<double>(contentSamples(probe)), static_cast<double>(end), 1152.0);
    } else {
      EXPECT_LE(contentSamples(probe), done + kSlack);
    }
  }
}

}  // namespace vek::test
