// The built engine library driven through interface1, with the encoder
// library deployed in a private temporary folder's VekSoftware/ as
// "zoraz3ada100.dll": refused settings, the job state machine, pause, resume,
// cancel, progress, the kept encoder binding, and eight engines at once. Built
// for Linux and for Windows (under Wine); what only POSIX can show is in
// interface1_posix_test.cpp.
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "tests/engine/engine_harness.h"
#include "tests/engine/interface1_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

using namespace vek::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
