// A process killed (SIGKILL) at a random moment while the engine rewrites a
// tag of a file of a few MB: afterwards the file holds exactly its old
// content or exactly its new content, never a mix or a part.
//
// Each trial starts engine_runner on a fresh copy of the old file; the runner
// sets the fields, arms a timer that sends it SIGKILL after a random delay
// between 0 and a little more than the command takes (measured first, on a
// run that is not killed), and sends the command. The timer is the runner's
// own so that even a command of a few microseconds is hit at any point of
// its work; killed from another process, it would be over before the signal
// arrived. The trial count per variant
// is VEK_KILL_TRIALS (default 44: 220 trials over the five variants); the
// delays come from VEK_KILL_SEED when it is set, else from a random seed,
// printed so that a failing run can be repeated.
//
// A kill between the creation and the deletion of a temporary file leaves it
// behind (nothing can delete it for a killed process): the test counts such
// trials, checks that only temporary names were left, and removes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>

#include "tests/engine/engine_harness.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/file_bytes.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kAudioBytes = 3 * 1024 * 1024;

Bytes audio(size_t n) {
  Bytes b(n);
  std::mt19937 bytes(7);
  for (auto& byte : b) byte = static_cast<uint8_t>(bytes());
  return b;
}

Bytes tagged(const Bytes& tail) {
  Bytes b = bytesOf("ID3");
  for (const Bytes& piece :
       {Bytes{3, 0, 0, 0, 0, 0x08, 0x20}, bytesOf("PRIV"), Bytes{0, 0, 0x04, 0x00, 0, 0}, Bytes(1024, 0x11),
        bytesOf("TIT2"), Bytes{0, 0, 0, 4, 0, 0, 0}, bytesOf("old"), Bytes(8, 0), tail}) {
    b.insert(b.end(), piece.begin(), piece.end());
  }
  return b;
}

Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

Bytes trailed(Bytes b) {
  Bytes trailer = bytesOf("TAG");
  trailer.resize(128, 'o');
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

// `steps` with `before` put in front of the step that sends `keyword` and
// `after` (unless empty) behind it.
std::vector<std::string> around(std::vector<std::string> steps, const std::string& keyword, const std::string& before,
                                const std::string& after) {
  auto it =
      std::find_if(steps.begin(), steps.end(), [&](const std::string& s) { return s.starts_with(keyword + "="); });
  it = steps.insert(it, before) + 2;
  if (!after.empty()) steps.insert(it, after);
  return steps;
}

size_t differences(const Bytes& a, const Bytes& b) {
  size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

int envNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

}  // namespace

TEST(Killed, DuringATagCommandTheTargetIsExactlyItsOldOrItsNewContent) {
  Deployment d;
  const std::string engine = copyEngine(d.dir().path());
  const std::string temp = d.windows("VekSoftware");
  fs::create_directory(d.file("music"));
  const std::string song = d.file("music/song.mp3");
  const std::string target = d.windows("music/song.mp3");
  const int trials = envNumber("VEK_KILL_TRIALS", 44);
  const unsigned seed = static_cast<unsigned>(envNumber("VEK_KILL_SEED", static_cast<int>(std::random_device{}())));
  std::mt19937 random(seed);

  const Bytes sound = audio(kAudioBytes);
  struct Variant {
    const char* what;
    Bytes original;
    std::vector<std::string> steps;
    const char* keyword;
  };
  const Variant variants[] = {
      {"setid3v2 replacing a tag", tagged(sound), v2WriteSteps(temp, target), "setid3v2"},
      {"remove_id3v2_tag", tagged(sound), v2RemoveSteps(temp, target), "remove_id3v2_tag"},
      // A trailer within one page of the file, and trailers that straddle a
      // page boundary (4096 bytes), replaced and appended.
      {"setid3v1 replacing a trailer", trailed(prefix(sound, kAudioBytes - 256)), v1WriteSteps(target), "setid3v1"},
      {"setid3v1 replacing a trailer across pages", trailed(prefix(sound, kAudioBytes - 64)), v1WriteSteps(target),
       "setid3v1"},
      {"setid3v1 appending a trailer across pages", prefix(sound, kAudioBytes - 64), v1WriteSteps(target), "setid3v1"},
  };

  int total = 0, totalOld = 0, totalNew = 0, totalBroken = 0;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.what);
    // The command run to its end: its new content and how long it takes.
    writeFile(song, v.original);
    const RunnerOutput finished = runEngine(concat({engine}, around(v.steps, v.keyword, "timer", "elapsed")));
    ASSERT_EQ(finished.result(v.keyword), 0);
    const int64_t took = finished.result("elapsed");
    ASSERT_GT(took, 0);
    const Bytes rewritten = readFile(song);
    ASSERT_NE(rewritten, v.original);
    std::uniform_int_distribution<int64_t> delay(0, took * 6 / 5);

    int old = 0, fresh = 0, broken = 0, leftBehind = 0, killed = 0;
    for (int trial = 0; trial < trials; ++trial) {
      writeFile(song, v.original);
      const std::string kill = "killafter#" + std::to_string(delay(random));
      const RunnerOutput out = runEngine(concat({engine}, around(v.steps, v.keyword, kill, "")));
      if (out.signal == SIGKILL) ++killed;
      const Bytes now = readFile(song);
      if (now == v.original) {
        ++old;
      } else if (now == rewritten) {
        ++fresh;
      } else {
        ++broken;
        ADD_FAILURE() << "trial " << trial << " (seed " << seed << ") left " << now.size()
                      << " bytes that are neither the old nor the new file: " << differences(now, v.original)
                      << " bytes differ from the old, " << differences(now, rewritten) << " from the new";
      }
      const auto left = leftoverTemporaries(d.dir().path());
      if (!left.empty()) ++leftBehind;
      for (const auto& name : left) fs::remove(d.file(name));
      // Nothing but the song and the deployment is there.
      EXPECT_EQ(std::distance(fs::directory_iterator(d.file("music")), fs::directory_iterator()), 1);
    }
    std::cout << "[ killed   ] " << v.what << ": " << trials << " trials (" << killed << " killed), " << old << " old, "
              << fresh << " new, " << broken << " neither; " << leftBehind
              << " left a temporary file; the command takes " << took / 1000 << " us\n";
    // The kills must really have landed, and some before the command finished:
    // otherwise every trial would read as a clean old or new file.
    EXPECT_GT(killed, 0);
    EXPECT_GT(old, 0);
    total += trials;
    totalOld += old;
    totalNew += fresh;
    totalBroken += broken;
  }
  std::cout << "[ killed   ] " << total << " trials (seed " << seed << "): " << totalOld << " old, " << totalNew
            << " new, " << totalBroken << " neither\n";
}

// What a killed rewrite leaves beside its target is hidden, names the killed
// process, and goes with the next tag command in that folder.
TEST(Killed, ALeftoverBesideTheTargetIsHiddenNamesItsProcessAndGoesWithTheNextWrite) {
  Deployment d;
  const std::string engine = copyEngine(d.dir().path());
  fs::create_directory(d.file("music"));
  const std::string song = d.file("music/song.mp3");
  const std::string target = d.windows("music/song.mp3");
  const Bytes original = prefix(audio(kAudioBytes), kAudioBytes - 64);  // its trailer straddles two pages
  writeFile(song, original);
  const auto steps = v1WriteSteps(target);
  const RunnerOutput finished = runEngine(concat({engine}, around(steps, "setid3v1", "timer", "elapsed")));
  ASSERT_EQ(finished.result("setid3v1"), 0);
  const int64_t took = finished.result("elapsed");
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int64_t> delay(took / 10, took * 9 / 10);
  const std::regex named(R"(\.song\.mp3\.vek-([0-9]+)-[0-9]+)");
  std::vector<std::string> left;
  for (int trial = 0; trial < 40 && left.empty(); ++trial) {
    writeFile(song, original);
    runEngine(concat({engine}, around(steps, "setid3v1", "killafter#" + std::to_string(delay(random)), "")));
    for (const auto& entry : fs::directory_iterator(d.file("music"))) {
      if (entry.path().filename() != "song.mp3") left.push_back(entry.path().filename());
    }
  }
  ASSERT_FALSE(left.empty()) << "no kill landed while the copy existed";
  for (const std::string& name : left) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, named)) << name;
    EXPECT_NE(::kill(std::stoi(m[1]), 0), 0) << name << " names a live process";
  }
  // The next write in the folder removes them.
  writeFile(song, original);
  ASSERT_EQ(runEngine(concat({engine}, steps)).result("setid3v1"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.file("music")), fs::directory_iterator()), 1);
}

}  // namespace vek::test
