// The built engine library driven through interface1, with the encoder
// library deployed in a private $TMPDIR/VekSoftware/ as "zoraz3ada100.dll":
// every result code of a job, the job state machine, pause, resume, cancel,
// progress, the kept encoder binding, unloading during a job, and eight
// engines at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "tests/engine/engine_harness.h"
#include "tests/support/elf_symbols.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

using vek::test::Deployment;
using vek::test::EngineLibrary;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What stands at an output path after a job. Absent means that no regular file is there, so a
// folder of that name counts as Absent too. Unchecked is never returned by outputState; it tells
// the table to skip the comparison.
enum class Output { Absent, Empty, Written, Unchecked };

Output outputState(const std::string& path) {
  // With an error code a missing path gives false instead of an exception, so Absent is an
  // ordinary answer.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Output::Absent;
  return fs::file_size(path, ec) == 0 ? Output::Empty : Output::Written;
}

std::string inWav(const Deployment& d) { return d.windows("in.wav"); }
std::string outMp3(const Deployment& d) { return d.windows("out.mp3"); }

// A Windows path of exactly `length` bytes: the test folder, then `name`
// (which may hold backslashes), then filler characters.
std::string pathOfLength(const Deployment& d, const std::string& name, size_t length) {
  // `length` must be at least the size of this start. The subtraction below is unsigned, so a
  // shorter length would wrap around to a huge count and the string constructor would throw. The
  // filler holds no backslash and therefore lengthens the last path component alone.
  const std::string start = d.windows() + "\\" + name;
  return start + std::string(length - start.size(), 'x');
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
  // The steady clock is immune to changes of the system time, which would otherwise upset the
  // limits on how long "cancel" takes.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Polls "progress" until it is at least `percent` (or the job ended).
void waitForProgress(const EngineLibrary& engine, int32_t percent) {
  // Reaching this deadline fails nothing here, and neither does a job that ended early. The
  // callers find out from the result code or the output they check next.
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (engine("progress") < percent && engine("intreturn") == 1000 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
}

// One job and what it must end with. The defaults describe a job that succeeds, so a case names
// just what it changes. Designated initializers must follow the order of the members, which also
// fixes the order in which new members can be used in the table.
struct CodeCase {
  const char* what;
  int32_t code;
  std::string encoder = vek::test::kEncoderLibrary;
  void (*setUp)(const Deployment&) = [](const Deployment& d) {
    // Two channels at 44100 Hz and 11025 frames: a quarter of a second, enough for a job that
    // reaches the encoder and quick enough to repeat for each case.
    vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
  };
  std::string (*input)(const Deployment&) = inWav;
  std::string (*output)(const Deployment&) = outMp3;
  // Sent in this order before the job starts. The engine answers 0 even to a value that the job
  // will refuse, so a bad setting shows up in the job's result and not here.
  std::vector<std::pair<const char*, int32_t>> settings = {};
  // Expected state of out.mp3 in the test folder, whatever output path the case hands to the
  // engine. Absent fits the refusals that come before the output is created.
  Output left = Output::Absent;
};

}  // namespace

TEST(Interface1, EveryJobResultCode) {
  // The `left` values show how far a job got. Codes 101 to 103 and 108 to 120 leave no new file,
  // 105 leaves an empty one because the output is already open when the encoder refuses, and 106
  // leaves the bytes written up to the failure.
  const CodeCase cases[] = {
      {.what = "success", .code = 0, .left = Output::Written},
      {.what = "no encoder library", .code = 101, .encoder = ""},
      {.what = "encoder library without beWriteVBRHeader",
       .code = 101,
       .encoder = vek::test::kFakeEncoderNoVbrHeaderEntry},
      {.what = "deployment folder writable by others",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             // A case with its own setUp replaces the default one, so it has to write the input
             // itself. Without it the case would no longer differ from a good job in the folder's
             // mode alone.
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.deployFolder().c_str(), 0777);
           }},
      {.what = "encoder file writable by group",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.encoderFile().c_str(), 0660);
           }},
      {.what = "encoder file a symlink to a private copy",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // Renaming keeps the file's contents and mode, so the link's target is the same
             // library that binds in the success case. The link itself is the one difference left
             // to cause 101.
             fs::rename(d.encoderFile(), d.file("real.dll"));
             fs::create_symlink(d.file("real.dll"), d.encoderFile());
           }},
      {.what = "folder above the deployment folder writable by others",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             // The deployment folder below keeps its mode 0700 here, so the 101 must come from the
             // check of its parent.
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.dir().path().c_str(), 0777);
           }},
      {.what = "the encoder is bound before the input is checked",
       .code = 101,
       .encoder = "",
       .setUp = [](const Deployment& d) { vek::test::writeFile(d.file("in.wav"), "not a wav file"); }},
      {.what = "8-bit WAV",
       .code = 102,
       .setUp =
           [](const Deployment& d) {
             vek::test::WavLayout layout;
             // Only the declared sample size differs from an accepted file. The result is 102, the
             // same code that a missing input gives; the finer reasons are told apart in the tests
             // of CheckWavHeader.
             layout.bitsPerSample = 8;
             vek::test::writeWav(d.file("in.wav"), layout, vek::test::toneSamples(2, 44100, 100));
           }},
      {.what = "missing input", .code = 102, .setUp = [](const Deployment&) {}},
      {.what = "input path of 300 bytes",
       .code = 103,
       .input = [](const Deployment& d) { return pathOfLength(d, "", 300); }},
      {.what = "output names a folder",
       .code = 104,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // The folder occupies the output path, so opening it for writing fails with 104. It
             // is not a regular file, which is why the case keeps the default Absent.
             fs::create_directory(d.file("out.mp3"));
           }},
      {.what = "encoder refuses the stream",
       .code = 105,
       .encoder = vek::test::kFakeEncoderRefusingInit,
       .left = Output::Empty},
      {.what = "encoder fails a chunk",
       .code = 106,
       .encoder = vek::test::kFakeEncoderFailingChunk,
       .left = Output::Written},
      {.what = "encoder fails the flush",
       .code = 106,
       .encoder = vek::test::kFakeEncoderFailingFlush,
       .left = Output::Written},
      {.what = "output device full",
       .code = 107,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // On Linux /dev/full can be opened, but each write to it fails with "no space left".
             // The job thus gets past the open that would give 104 and fails at a write with 107.
             // The link leads to a device and not to a regular file, so its state is left
             // Unchecked.
             fs::create_symlink("/dev/full", d.file("out.mp3"));
           },
       .left = Output::Unchecked},
      {.what = "bit rate 144 leaves an existing output",
       .code = 108,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // The old contents make a premature open visible: had the job truncated the file
             // before refusing the bit rate, it would be Empty instead of Written.
             vek::test::writeFile(d.file("out.mp3"), "old contents");
           },
       .settings = {{"bitrate", 144}},
       .left = Output::Written},
      {.what = "bit rate 0", .code = 108, .settings = {{"bitrate", 0}}},
      {.what = "quality 3", .code = 109, .settings = {{"quality", 3}}},
      {.what = "quality -1", .code = 109, .settings = {{"quality", -1}}},
      {.what = "output path ends with a backslash",
       .code = 110,
       .output = [](const Deployment& d) { return d.windows("sub") + "\\"; }},
      {.what = "relative output path",
       .code = 111,
       .output = [](const Deployment&) { return std::string("music\\song.mp3"); }},
      {.what = "output path of forward slashes",
       .code = 111,
       .output = [](const Deployment& d) { return "Z:" + d.file("out.mp3"); }},
      {.what = "output path of 260 characters",
       .code = 111,
       .output = [](const Deployment& d) { return pathOfLength(d, "long\\", 260); }},
      {.what = "output path of 259 characters",
       .code = 0,
       .output = [](const Deployment& d) { return pathOfLength(d, "long\\", 259); }},
      {.what = "output path of 300 bytes",
       .code = 111,
       .output = [](const Deployment& d) { return pathOfLength(d, "", 300); }},
      {.what = "stereo mode 7 with a one-channel file",
       .code = 120,
       .setUp = [](const Deployment& d) { vek::test::writeToneWav(d.file("in.wav"), 1, 44100, 11025); },
       .settings = {{"stereomode", 7}}},
      {.what = "stereo mode -1", .code = 120, .settings = {{"stereomode", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder and its own engine, so neither stored settings nor a bound
    // encoder carry over. The engine is declared last and so unloaded first, while the folder and
    // $TMPDIR are still in place.
    Deployment deployment(c.encoder);
    c.setUp(deployment);
    EngineLibrary engine(deployment.dir());
    for (const auto& [command, value] : c.settings) EXPECT_EQ(engine(command, value), 0);
    const std::string output = c.output(deployment);
    EXPECT_EQ(engine.encode(c.input(deployment), output), c.code);
    EXPECT_EQ(engine("intreturn"), c.code);  // reading it does not reset it
    EXPECT_EQ(engine("intreturn"), c.code);
    if (c.left != Output::Unchecked) {
      // This looks at out.mp3 even when the case sends its output elsewhere. The 259-character
      // path succeeds with code 0 and still expects Absent, because its file lies in the folder
      // "long".
      EXPECT_EQ(outputState(deployment.file("out.mp3")), c.left);
    }
  }
}

// Every setting the job refuses is refused before the output is created: an
// existing output keeps its bytes and a missing one is not made.
TEST(Interface1, RefusedSettingsLeaveTheOutputAlone) {
  struct Refused {
    const char* command;
    int32_t value;
    int32_t code;
  };
  // Values around the edges and far outside: 31 and 33 lie on either side of 32, 321 just above
  // 320, and 1 << 30 catches a value that is narrowed before it is checked.
  std::vector<Refused> refused;
  for (int32_t kbps : {-128, -1, 0, 1, 8, 31, 33, 130, 144, 300, 321, 384, 448, 640, 1 << 30}) {
    refused.push_back({"bitrate", kbps, 108});
  }
  for (int32_t quality : {-1, 3, 4, 100}) refused.push_back({"quality", quality, 109});
  for (int32_t mode : {-1, 5, 6, 7, 1000}) refused.push_back({"stereomode", mode, 120});

  const vek::test::Bytes old = vek::test::bytesOf("an earlier encode, kept");
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 11025);
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.value));
    // A fresh engine for each value, since settings outlive a job. With one engine for the whole
    // list, a refused bit rate would still be stored when the qualities are tried and could end
    // those jobs with 108.
    EngineLibrary engine(deployment.dir());
    EXPECT_EQ(engine(r.command, r.value), 0);
    // Written anew in each round, so that one damaged output does not make the following rounds
    // fail as well.
    vek::test::writeFile(deployment.file("keep.mp3"), old);
    EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("keep.mp3")), r.code);
    EXPECT_EQ(vek::test::readFile(deployment.file("keep.mp3")), old);
    // The setting is not sent again: the same code a second time shows that a refused value stays
    // stored until it is replaced.
    EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("new.mp3")), r.code);
    EXPECT_FALSE(fs::exists(deployment.file("new.mp3")));
  }
}

TEST(Interface1, FailedOutputChecksCreateNoFolder) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 1000);
  EngineLibrary engine(deployment.dir());
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("sub") + "\\"), 110);
  EXPECT_FALSE(fs::exists(deployment.file("sub")));
  // Nothing creates the folder "long" for the 259-character path that succeeds in the table above,
  // so the job makes missing folders itself. One character more must be refused before that
  // happens.
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), pathOfLength(deployment, "long\\", 260)), 111);
  EXPECT_FALSE(fs::exists(deployment.file("long")));
}

TEST(Interface1, FreshEngineAndExactKeywords) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 1000);
  EngineLibrary engine(deployment.dir());
  // Before a first job the result reads 0, the same as after a success. A caller can tell the two
  // apart only by knowing that it started a job.
  EXPECT_EQ(engine("intreturn"), 0);
  EXPECT_EQ(engine("progress"), 0);
  // Near misses match nothing: had one of them stored 144, the job would end with 108.
  for (const char* miss : {"Bitrate", "bitrate ", "bit", "BITRATE", "bitrate\n", ""}) {
    // The answer 0 proves little, as an accepted setting returns 0 too. The proof is the job at
    // the end of this test, which must succeed.
    EXPECT_EQ(engine(miss, 144), 0) << miss;
  }
  EXPECT_EQ(engine(nullptr, 144), 0);
  // The trailing space makes this a near miss as well. Had it matched, a job with these useless
  // paths would have started and the result read next would not be 0.
  EXPECT_EQ(engine("passfiles ", reinterpret_cast<intptr_t>("x"), reinterpret_cast<intptr_t>("y")), 0);
  EXPECT_EQ(engine("intreturn"), 0);  // no job was started
  // A number travels in the low 32 bits of its word.
  EXPECT_EQ(engine("quality", static_cast<intptr_t>(0x100000000LL)), 0);
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
}

TEST(Interface1, PassfilesWhileAJobRunsIsRefusedAndChangesNothing) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 44100);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("first.mp3")), 0);
  engine("pause");
  EXPECT_EQ(engine("intreturn"), 1000);
  // The 1 is the answer to this call and not a job result: "intreturn" goes on reporting 1000 for
  // the first job.
  EXPECT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("second.mp3")), 1);
  EXPECT_EQ(engine("intreturn"), 1000);
  // The refused "passfiles" did not clear the pause flag: the job is still held.
  // A pause takes effect at the next chunk boundary, so the chunk in flight may
  // still move the progress once: let it land first.
  int32_t held = engine("progress");
  // Ends as soon as two readings 20 ms apart agree, and after about one second in any case. The
  // longer wait below then checks that the value really stands still.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(20ms);
    const int32_t now = engine("progress");
    if (now == held) break;
    held = now;
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(engine("progress"), held);
  EXPECT_EQ(engine("intreturn"), 1000);
  // The held job has to be released before waiting for it; otherwise waitForJob would poll until
  // its limit and fail the test.
  engine("resume");
  EXPECT_EQ(engine.waitForJob(), 0);
  EXPECT_EQ(outputState(deployment.file("first.mp3")), Output::Written);
  EXPECT_EQ(outputState(deployment.file("second.mp3")), Output::Absent);
}

TEST(Interface1, FlagsSetWithoutAJobDoNotReachTheNextJob) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 11025);
  EngineLibrary engine(deployment.dir());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine("cancel"), 0);
  EXPECT_LT(since(start), 50ms);  // no job: no waiting
  EXPECT_EQ(engine("pause"), 0);
  // Starting a job clears both flags. A leftover cancel would end this one with 112, and a
  // leftover pause would hold it until waitForJob gives up with 1000.
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  EXPECT_EQ(engine("progress"), 99);
}

TEST(Interface1, CancelDuringTheLoopLeavesADecodableFile) {
  Deployment deployment;
  // One minute of sound, 2,646,000 frames, so that the job is still far from its end when the
  // cancel arrives.
  const size_t frames = 60 * 44100;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, frames);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  // Waits until some audio has been encoded. A cancel before the first chunk could leave too
  // little in the file for the probe to decode.
  waitForProgress(engine, 1);
  EXPECT_EQ(engine("cancel"), 0);
  // "cancel" returns only once the job has ended.
  EXPECT_EQ(engine("intreturn"), 112);
  const auto probe = vek::test::probeMp3(deployment.file("out.mp3"));
  ASSERT_TRUE(probe.decoded) << probe.error;
  EXPECT_EQ(probe.channels, 2);
  EXPECT_GT(probe.samples, 44100 / 100);
  // Fewer than 1,323,000 samples, half the input, shows that the job was cut short and did not
  // simply finish before the cancel.
  EXPECT_LT(probe.samples, static_cast<int64_t>(frames) / 2);
}

TEST(Interface1, PausedJobHoldsStillAndCancelEndsItWithinAPollPlusTheFlush) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 60 * 44100);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  waitForProgress(engine, 1);
  engine("pause");
  std::this_thread::sleep_for(100ms);  // the chunk in hand is finished
  const int32_t held = engine("progress");
  // The size is compared as well because progress is coarse: in a file of 60 seconds one percent
  // covers 0.6 seconds of sound, so chunks could slip through without changing it.
  const auto size = fs::file_size(deployment.file("out.mp3"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(engine("progress"), held);
  EXPECT_EQ(fs::file_size(deployment.file("out.mp3")), size);
  // An assertion that stops the test: if the job had already ended, "cancel" would return at once
  // and the time measured below would mean nothing.
  ASSERT_EQ(engine("intreturn"), 1000);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine("cancel"), 0);
  const auto took = since(start);
  EXPECT_EQ(engine("intreturn"), 112);
  // The paused job looks at the cancel flag every 50 ms and "cancel" at the
  // job state every 50 ms: about 100 ms at most, plus the flush.
  EXPECT_LT(took, 500ms);
  std::cout << "cancel of a paused job took " << took.count() << " ms\n";
  EXPECT_TRUE(vek::test::probeMp3(deployment.file("out.mp3")).decoded);
}

TEST(Interface1, ResumedJobRunsToTheEnd) {
  Deployment deployment;
  // Long enough that the job is still running when the pause lands, even
  // on a machine busy enough to hold this thread back a while.
  const size_t frames = 30 * 44100;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, frames);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  engine("pause");
  std::this_thread::sleep_for(150ms);
  // Still 1000 after the wait: the pause holds the job without ending it.
  EXPECT_EQ(engine("intreturn"), 1000);
  engine("resume");
  EXPECT_EQ(engine.waitForJob(), 0);
  const auto probe = vek::test::probeMp3(deployment.file("out.mp3"));
  ASSERT_TRUE(probe.decoded) << probe.error;
  // The result must hold the whole input of 1,323,000 frames to within 1152 samples, one MPEG-1
  // Layer III frame. Sound lost or repeated around the pause beyond that would show here.
  EXPECT_NEAR(static_cast<double>(vek::test::contentSamples(probe)), static_cast<double>(frames), 1152);
}

TEST(Interface1, ProgressRisesTo99AndNeverReaches100) {
  // One million bytes: a 44-byte header and 249,989 stereo frames.
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, (1000000 - 44) / 4);
  ASSERT_EQ(fs::file_size(deployment.file("in.wav")), 1000000u);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  std::vector<int32_t> seen;
  // Polls without sleeping to catch as many different values as possible. Only changes are stored,
  // so a fall from 7 to 6 would be kept as a new entry and break the sorted order checked below.
  while (engine("intreturn") == 1000) {
    const int32_t p = engine("progress");
    if (seen.empty() || seen.back() != p) seen.push_back(p);
  }
  EXPECT_EQ(engine("intreturn"), 0);
  EXPECT_EQ(engine("progress"), 99);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 99);
}

TEST(Interface1, SecondJobKeepsTheBoundEncoder) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 11025);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("one.mp3")), 0);
  // Binding again would now fail twice over: the file is gone, and the
  // temporary folder is another one, with an empty deployment folder.
  fs::remove(deployment.encoderFile());
  vek::test::TempDir elsewhere;
  fs::create_directory(elsewhere.file("VekSoftware"));
  vek::test::ScopedTmpdir moved(elsewhere.path());
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("two.mp3")), 0);
  EXPECT_TRUE(vek::test::probeMp3(deployment.file("two.mp3")).decoded);
  // This copy needs a name of its own, because dlopen on the path of the copy still loaded would
  // return that same module with its bound encoder. With fresh state it has to search the new
  // $TMPDIR, finds no encoder there and ends with 101.
  EngineLibrary fresh(deployment.dir(), "vuvevid-fresh.so");
  EXPECT_EQ(fresh.encode(deployment.windows("in.wav"), deployment.windows("three.mp3")), 101);
}

TEST(Interface1, FailedBindingIsTriedAgainByTheNextJob) {
  Deployment deployment("");
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 11025);
  EngineLibrary engine(deployment.dir());
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 101);
  // The same engine stays loaded, so the success below shows that a failed search is not
  // remembered. The copied file must not be writable by its group, which would give 101 again.
  fs::copy_file(vek::test::kEncoderLibrary, deployment.encoderFile());
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
}

TEST(Interface1, UnloadingDuringAJobStopsItsWorkerFirst) {
  Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 60 * 44100);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  // Makes sure that the worker is really encoding, so that the unload meets a running job and not
  // one about to start.
  waitForProgress(engine, 1);
  engine.unload();  // no "cancel": a worker still running would crash the process
  const auto mapped = vek::test::readFile("/proc/self/maps");
  const std::string maps(mapped.begin(), mapped.end());
  // The kernel lists each mapped file with its path here. This catches an unload that appeared to
  // work while something still kept the module in memory.
  EXPECT_EQ(maps.find(engine.path()), std::string::npos) << "the library is still mapped";
  const auto size = fs::file_size(deployment.file("out.mp3"));
  // A worker that had survived would go on appending to the output during this pause.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fs::file_size(deployment.file("out.mp3")), size);
  EXPECT_TRUE(vek::test::probeMp3(deployment.file("out.mp3")).decoded);
}

TEST(Interface1, EightEnginesEncodeAtOnce) {
  // Eight copies of the engine library (separate state), one encoder library
  // (one module, eight streams), released together from one barrier.
  constexpr int kEngines = 8;
  Deployment deployment;
  std::vector<std::unique_ptr<EngineLibrary>> engines;
  for (int i = 0; i < kEngines; ++i) {
    // The settings are mixed so that state leaking between engines would show. For example, engine
    // 3 encodes stereo at 44100 Hz with "vbr" 1, and engine 6 mono at 22050 Hz with "vbr" 1.
    const int channels = 1 + i % 2;
    vek::test::writeToneWav(deployment.file("in" + std::to_string(i) + ".wav"), channels, i < 4 ? 44100 : 22050, 22050);
    engines.push_back(std::make_unique<EngineLibrary>(deployment.dir(), "vuvevid-" + std::to_string(i) + ".so"));
    (*engines.back())("vbr", i % 3 == 0);
  }
  std::barrier start(kEngines);
  // Each thread writes its own element, so no lock is needed, and the joins below come before the
  // reads. A slot still at -1 would mean that its thread stored no result.
  std::vector<int32_t> results(kEngines, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kEngines; ++i) {
    threads.emplace_back([&, i] {
      const auto n = std::to_string(i);
      start.arrive_and_wait();
      results[i] = engines[i]->encode(deployment.windows("in" + n + ".wav"), deployment.windows("out" + n + ".mp3"));
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kEngines; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], 0);
    const auto probe = vek::test::probeMp3(deployment.file("out" + std::to_string(i) + ".mp3"));
    ASSERT_TRUE(probe.decoded) << probe.error;
    EXPECT_EQ(probe.channels, 1 + i % 2);
    EXPECT_EQ(probe.sampleRate, i < 4 ? 44100 : 22050);
    // The tolerance is one frame of the file's own format: 1152 samples for MPEG-1 at 44100 Hz,
    // 576 for MPEG-2 at 22050 Hz.
    EXPECT_NEAR(static_cast<double>(vek::test::contentSamples(probe)), 22050.0,
                vek::test::samplesPerFrame(probe.mpegVersion));
  }
}

TEST(Exports, EngineExportsOnlyInterface1AndEncoderOnlyItsSixEntryPoints) {
  // The sets must be equal, so a helper that becomes visible by accident fails the test just as a
  // missing entry point does.
  EXPECT_EQ(vek::test::exportedSymbols(vek::test::kEngineLibrary), std::set<std::string>{"interface1"});
  EXPECT_EQ(vek::test::exportedSymbols(vek::test::kEncoderLibrary),
            (std::set<std::string>{"beInitStream", "beEncodeChunk", "beDeinitStream", "beCloseStream",
                                   "beWriteVBRHeader", "beWriteInfoTag"}));
}

// A job that writes past the process's file-size limit ends with 107 and the
// host lives on, although the host leaves SIGXFSZ at its default: the worker
// blocks the signal for itself. Run in a child, which the limit confines.
TEST(Interface1, AFileSizeLimitEndsTheJobWith107AndSparesTheHost) {
  Deployment deployment;
  // Ten seconds, so that the output outgrows the limit of 65,536 bytes. At 128 kbit/s, for
  // example, it would come to 160,000 bytes.
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 44100 * 10);
  // Forked before any engine is loaded, so no worker thread exists at this point; a child inherits
  // only the thread that calls fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    int32_t code = 0;
    {
      EngineLibrary engine(deployment.dir());  // copied and loaded before the limit
      const rlimit limit{64 * 1024, 64 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      code = engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3"));
    }  // unloaded: the worker joined
    // Leaves without running destructors, so the child does not tear down the deployment, whose
    // output the parent still has to measure. Failed expectations in the child do not reach the
    // parent's test result, so the exit status has to carry the outcome.
    _exit(code == 107 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked first because the exit status has a meaning only for a child that exited by itself.
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set; 4: another result than 107";
  // Exactly the limit: the write that crosses it is cut short at 65,536 bytes, and the next one
  // fails.
  EXPECT_EQ(fs::file_size(deployment.file("out.mp3")), 64u * 1024u);
}
