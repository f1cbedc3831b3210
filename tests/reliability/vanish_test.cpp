// Files that disappear between two steps of a command, as when another
// program deletes them: the engine's code linked in directly, so that the
// system-call seam can remove the file just before the 1st, 2nd, ... file the
// command opens, in turn, until a run opens fewer files than that.
//
// Whatever the step, the command ends with one of its documented results,
// leaves no temporary file behind and gives back every counted buffer; a file
// that was deleted never comes back, except as the complete new file of a
// rewrite that had already read all of it (result 0).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <vek/result_codes.h>
#include "engine/engine.h"
#include "platform/sys_calls.h"
#include "tests/engine/engine_harness.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// Read by whichever thread runs the command: the test's own, or a job's
// worker, which starts after it is set and has ended before it is read.
struct Vanish {
  int at = 0;     // remove the victim before this open (1-based); 0 never
  int opens = 0;  // opens so far
  std::string victim;
};
Vanish gVanish;

int vanishingOpen(const char* path, int flags, mode_t mode) {
  if (++gVanish.opens == gVanish.at) {
    std::error_code ec;
    fs::remove_all(gVanish.victim, ec);
  }
  return platform::realSysCalls().open(path, flags, mode);
}

class VanishingFiles : public testing::Test {
 protected:
  // Runs `command` with the victim removed before open number `at`; returns
  // its result. gVanish.opens tells how many files it opened.
  int32_t runVanishing(int at, const std::string& victim, const std::function<int32_t()>& command) {
    gVanish = {at, 0, victim};
    platform::SysCallsOverride restore;
    platform::sys().open = vanishingOpen;
    return command();
  }

  int32_t call(const char* keyword, const std::string& text) {
    return engine_.command(keyword, reinterpret_cast<intptr_t>(text.c_str()), 0, 0);
  }

  int32_t encode(const std::string& input, const std::string& output) {
    EXPECT_EQ(engine_.passFiles(input.c_str(), output.c_str()), 0);
    while (engine_.jobState.load() == vek::kJobRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return engine_.jobState.load();
  }

  void expectNoTemporaries() {
    const auto left = leftoverTemporaries(d_.dir().path());
    EXPECT_TRUE(left.empty()) << left.front();
  }

  Deployment d_;
  engine::Engine engine_;
};

Bytes taggedSong() {
  Bytes song = bytesOf("ID3");
  for (const Bytes& piece : {Bytes{3, 0, 0, 0, 0, 0, 21}, bytesOf("TIT2"), Bytes{0, 0, 0, 4, 0, 0, 0}, bytesOf("old"),
                             Bytes(1, 0), Bytes(20000, 0x5A), bytesOf("TAG"), Bytes(125, 'v')}) {
    song.insert(song.end(), piece.begin(), piece.end());
  }
  return song;
}

}  // namespace

TEST_F(VanishingFiles, TagCommandsNeverBringBackAFileOrLeaveHalfOfOne) {
  const std::string song = d_.file("song.mp3");
  const std::string target = d_.windows("song.mp3");
  ASSERT_EQ(call("definetempfolder", d_.windows("VekSoftware")), 0);
  // The same fields before every run; "v2cleanup" answers how many counted
  // buffers are still taken once the fields are released: none, unless the
  // last run lost one.
  const auto prepareFields = [&] {
    EXPECT_EQ(engine_.command("v2cleanup", 0, 0, 0), 0) << "counted buffers still taken";
    call("wv2Title", "New title");
    call("wv1Title", "New title");
  };
  struct Case {
    const char* keyword;
    std::set<int32_t> results;  // what it may answer when its file vanishes
    bool rewrites;              // builds a new file and puts it in place
  };
  const Case cases[] = {
      {"setid3v2", {0, 3, 4, 5, 6, 7}, true}, {"remove_id3v2_tag", {0, 3, 5, 6, 7}, true},
      {"setid3v1", {0, 1, 2}, false},         {"removeid3v1", {0, 1, 2}, false},
      {"getid3v1", {0, 1, 2, 3}, false},      {"getid3v2", {0, 1, 2}, false},
  };
  const Bytes original = taggedSong();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    writeFile(song, original);
    prepareFields();
    const auto command = [&] { return call(c.keyword, target); };
    ASSERT_EQ(runVanishing(0, song, command), 0);
    const Bytes rewritten = readFile(song);
    const int opens = gVanish.opens;
    ASSERT_GT(opens, 0);
    for (int at = 1; at <= opens; ++at) {
      SCOPED_TRACE(testing::Message() << "removed before open " << at);
      writeFile(song, original);
      prepareFields();
      const int32_t result = runVanishing(at, song, command);
      EXPECT_TRUE(c.results.count(result)) << "result " << result;
      if (fileExists(song)) {
        EXPECT_TRUE(c.rewrites) << "the command made the deleted file again";
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readFile(song), rewritten);
      }
      expectNoTemporaries();
    }
  }
  prepareFields();
}

TEST_F(VanishingFiles, EncodeJobWhoseInputOrOutputFolderVanishes) {
  const std::string input = d_.windows("in.wav");
  const std::string output = d_.windows("out") + "\\song.mp3";
  const auto job = [&] { return encode(input, output); };
  constexpr int64_t kFrames = 11025;
  writeToneWav(d_.file("in.wav"), 2, 44100, kFrames);
  ASSERT_EQ(runVanishing(0, "", job), 0);
  const int opens = gVanish.opens;
  ASSERT_GT(opens, 0);

  struct Case {
    const char* what;
    std::string victim;
    std::set<int32_t> results;
  };
  const Case cases[] = {
      {"input", d_.file("in.wav"), {0, 102, 103}},
      {"output folder", d_.file("out"), {0, 104, 111}},
  };
  for (const auto& c : cases) {
    for (int at = 1; at <= opens; ++at) {
      SCOPED_TRACE(testing::Message() << c.what << " removed before open " << at);
      fs::remove_all(d_.file("out"));
      writeToneWav(d_.file("in.wav"), 2, 44100, kFrames);
      const int32_t result = runVanishing(at, c.victim, job);
      EXPECT_TRUE(c.results.count(result)) << "result " << result;
      const std::string mp3 = d_.file("out/song.mp3");
      if (result != 0) {
        EXPECT_FALSE(fileExists(mp3));
      } else if (fileExists(mp3)) {
        // The job already held what it needed: the file is whole.
        const Mp3Probe probe = probeMp3(mp3);
        ASSERT_TRUE(probe.decoded) << probe.error;
        EXPECT_NEAR(static_cast<double>(contentSamples(probe)), kFrames, 1152);
      }
      expectNoTemporaries();
    }
  }
}

}  // namespace vek::test
