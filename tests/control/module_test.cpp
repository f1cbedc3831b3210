// The control module zoraz3ada100s.so as a host application uses it: its
// public header only, the engine and encoder libraries it carries, a GLib main
// context run by the test, and real files in a private temporary folder. What
// it encodes is decoded with libmpg123.
#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <vek/VekEncode.h>

#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Records every event as a line; `after` runs once a line is recorded.
struct Events : vek::VekEncodeEvents {
  Lines lines;
  // Optional: calling an empty std::function would throw, so add tests it first. The line is
  // already in the list when it runs.
  std::function<void(const std::string&)> after;

  void add(const std::string& line) {
    lines.push_back(line);
    if (after) after(line);
  }
  void ErrorCode(int32_t& n, std::string& d) override { add("ErrorCode " + std::to_string(n) + " " + d); }
  void Finished() override { add("Finished"); }
  void Progress(int32_t& p) override { add("Progress " + std::to_string(p)); }
  void ID3v1GenreList(bool& clear, std::string& genre) override {
    add(std::string("Genre ") + (clear ? "1 " : "0 ") + genre);
  }
  bool finished() const { return std::find(lines.begin(), lines.end(), "Finished") != lines.end(); }
  // Counts lines that begin with "Progress", the closing "Progress 100" included. A count above 0
  // therefore means a running job only as long as "Finished" has not been recorded.
  size_t progressEvents() const {
    return std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Progress", 0) == 0; });
  }
};

using vek::test::MainContext;

using vek::test::runUntil;

// How long a test job may take, under the sanitizers on a busy machine.
constexpr int kJobLimitMs = 60000;

// Holds no control: each test creates its own as a local, which is destroyed before the sink, the
// main context and the temporary folder it depends on.
class Module : public testing::Test {
 protected:
  Module() { vek::test::writeToneWav(dir.file("short.wav"), 2, 44100, 44100 * 2); }

  // The Windows path of a file in the test's folder; "long.wav" (four minutes
  // of stereo, long enough to be seen running) is written on first use.
  std::string win(const std::string& name) {
    // Four minutes of sound are costly to write, so tests that do not ask for this name never pay
    // for it, and a second request finds the file in place. An empty name gives the folder itself.
    if (name == "long.wav" && !std::filesystem::exists(dir.file(name))) {
      vek::test::writeToneWav(dir.file(name), 2, 44100, 44100 * 240);
    }
    return dir.windows(name);
  }
  bool deployedAnything() const { return std::filesystem::exists(dir.file("VekSoftware")); }

  vek::test::TempDir dir;
  vek::test::ScopedTmpdir tmpdir{dir.path()};
  MainContext context;
  Events events;
};

// The events of a finished job: progress values, then the end.
void expectCleanEnd(const Lines& lines, const std::string& errorCode) {
  // Also guards the end() - 3 below, which needs three elements. A failed ASSERT leaves this
  // helper alone; the calling test goes on.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{errorCode, "Finished", "Progress 100"}));
  int last = 0;  // the first job's 0 is never reported
  // Checks each value against the one before it, so 10, 10 fails while 10, 12 passes; it does not
  // require the values to rise. It suits a control's first job: a later job may open with
  // "Progress 0", which would equal the starting value here.
  for (auto it = lines.begin(); it != lines.end() - 3; ++it) {
    ASSERT_EQ(it->rfind("Progress ", 0), 0u) << *it;
    // Skips the 9 characters of "Progress ", so "Progress 40" gives 40.
    const int p = std::stoi(it->substr(9));
    EXPECT_NE(p, last) << "a progress event that changed nothing";
    EXPECT_LT(p, 100);
    EXPECT_GE(p, 0);
    last = p;
  }
}

TEST_F(Module, ASuccessfulEncodeEndsWithNoErrorFinishedAnd100AndDecodes) {
  vek::VekEncode control(&events);
  // The subfolder "out" does not exist yet, so success also shows that the destination folder gets
  // created.
  control.MP3Encode(win("long.wav"), win("") + "\\out\\long.mp3", 192, "joint", "high", 0, 320);
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, kJobLimitMs)) << testing::PrintToString(events.lines);
  // The wait can be over as soon as "Finished" is recorded; pending work is run so that "Progress
  // 100" is there too.
  vek::pumpEvents(std::chrono::milliseconds(0));
  expectCleanEnd(events.lines, "ErrorCode 0 No error ");
  // The closing "Progress 100" always counts as one, so a second is needed to prove a report
  // during the job.
  EXPECT_GE(events.progressEvents(), 2u) << "no progress was reported during the job";

  const vek::test::Mp3Probe probe = vek::test::probeMp3(dir.file("out/long.mp3"));
  ASSERT_TRUE(probe.decoded) << probe.error;
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 2);
  // Variable bit rate is off, so every frame must carry the one rate asked for.
  EXPECT_EQ(probe.bitrates, std::set<int>{192});
  // 240 seconds at 44100 Hz are 10,584,000 samples; the tolerance is one MPEG-1 Layer III frame of
  // 1152.
  EXPECT_NEAR(static_cast<double>(vek::test::contentSamples(probe)), 44100.0 * 240, 1152);
}

// The file exists, so the request itself is accepted. The bad content is found by the job and
// reported through the closing events, not before the call returns.
TEST_F(Module, AnInvalidWavEndsWith102) {
  vek::test::writeFile(dir.file("text.wav"), std::string("this is not a wav file at all"));
  vek::VekEncode control(&events);
  control.MP3Encode(win("text.wav"), win("text.mp3"), 128, "stereo", "normal", 0, 320);
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, kJobLimitMs));
  expectCleanEnd(events.lines, "ErrorCode 102 Invalid wav file");
}

TEST_F(Module, ACancelledJobEndsWith112AtTheNextTick) {
  vek::VekEncode control(&events);
  control.MP3Encode(win("long.wav"), win("long.mp3"), 128, "joint", "normal", 0, 320);
  ASSERT_TRUE(runUntil([&] { return events.progressEvents() > 0; }, kJobLimitMs));
  control.MP3EncodeCancel();  // returns once the job has stopped
  // Cancelling stops the work but raises nothing by itself: the closing events come from the next
  // timer tick, which needs the main loop. Nothing has pumped it since the cancel, so "Finished"
  // cannot be there yet.
  ASSERT_FALSE(events.finished());
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, 2000));
  vek::pumpEvents(std::chrono::milliseconds(0));
  expectCleanEnd(events.lines, "ErrorCode 112 User abort");
}

// One refused request: the two paths, the expected code and its text. The name serves both as the
// test's suffix and as its printed form.
struct Refusal {
  const char* name;
  const char* in;
  const char* out;
  int32_t code;
  const char* message;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class RefusedByTheModule : public Module, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedByTheModule, ReportsItsCodeBeforeReturningAndStartsNoJob) {
  // The parameter table is built before any fixture exists, so it cannot hold paths in the
  // temporary folder; "$in" and "$IN" stand for them until the test runs. Other texts, the empty
  // ones included, pass through unchanged.
  auto resolve = [&](std::string s) {
    if (s == "$in") return win("short.wav");
    if (s == "$IN") return win("") + "\\.\\short.wav";  // the same file spelt another way
    return s;
  };
  vek::VekEncode control(&events);
  control.MP3Encode(resolve(GetParam().in), resolve(GetParam().out), 128, "joint", "normal", 0, 320);
  // Compared before the loop is pumped, so the error must have been raised inside the call.
  EXPECT_EQ(events.lines, Lines{"ErrorCode " + std::to_string(GetParam().code) + " " + GetParam().message});
  // Long enough for a timer tick, had a job been started, to add a second line.
  vek::pumpEvents(std::chrono::milliseconds(400));
  EXPECT_EQ(events.lines.size(), 1u) << "a job was started";
}

// The cases also fix the order of the checks. Two empty paths give 2, not 3, so equality is tested
// before emptiness. A single blank is not empty and gets as far as the check for an existing file,
// which gives 5.
INSTANTIATE_TEST_SUITE_P(
    Validation, RefusedByTheModule,
    testing::Values(Refusal{"SameFileOtherSpelling", "$in", "$IN", 2, "The input file is the same as the output"},
                    Refusal{"BothEmpty", "", "", 2, "The input file is the same as the output"},
                    Refusal{"InputEmpty", "", "Z:\\x.mp3", 3, "The input file is empty "},
                    Refusal{"OutputEmpty", "$in", "", 4, "The outputfile file is empty "},
                    Refusal{"InputMissing", "Z:\\no\\such.wav", "Z:\\x.mp3", 5, "The input file or path is invalid"},
                    Refusal{"InputOneBlank", " ", "Z:\\x.mp3", 5, "The input file or path is invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Module, ASecondRequestWhileAJobRunsGives9AndTheJobGoesOn) {
  vek::VekEncode control(&events);
  control.MP3Encode(win("long.wav"), win("long.mp3"), 128, "joint", "normal", 0, 320);
  control.MP3Encode(win("short.wav"), win("short.mp3"), 128, "joint", "normal", 0, 320);
  EXPECT_EQ(events.lines, Lines{"ErrorCode 9 Already executing , wait for the end or call the cancel function"});
  // Drops the refusal, because expectCleanEnd accepts nothing but progress values before the
  // closing events.
  events.lines.clear();
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, 120000));
  vek::pumpEvents(std::chrono::milliseconds(0));
  expectCleanEnd(events.lines, "ErrorCode 0 No error ");
  // The refused request must leave no trace: no output of its own, and the running job's file
  // still decodes.
  EXPECT_FALSE(std::filesystem::exists(dir.file("short.mp3")));
  EXPECT_TRUE(vek::test::probeMp3(dir.file("long.mp3")).decoded);
}

// 0 and 4 are the nearest values outside the range. Neither they nor the name query need the
// engine, so the deployment folder must not appear.
TEST_F(Module, APriorityOutsideOneToThreeGives12AndDeploysNothing) {
  vek::VekEncode control(&events);
  control.SelectProcessPriority(0);
  control.SelectProcessPriority(4);
  EXPECT_EQ(events.lines, Lines(2, "ErrorCode 12 Invalid priority level"));
  EXPECT_EQ(control.ControlName(), "Vek MP3 Encoder OCX 1.0.0");
  EXPECT_FALSE(deployedAnything());
}

TEST_F(Module, OnlyLaterJobsReportTheirFirstProgressEvenWhenZero) {
  vek::VekEncode control(&events);
  // Paused at its first chunk, the first job stays at 0 %: nothing to report.
  control.MP3Encode(win("long.wav"), win("one.mp3"), 128, "joint", "normal", 0, 320);
  control.MP3EncodePause();
  // A condition that is never true turns this into plain pumping for 800 ms, time for ticks that
  // would report progress if there were any to report.
  runUntil([] { return false; }, 800);
  EXPECT_EQ(events.progressEvents(), 0u);
  // Also shows that a paused job can be cancelled without resuming it first.
  control.MP3EncodeCancel();
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, kJobLimitMs));
  vek::pumpEvents(std::chrono::milliseconds(0));
  // The first job's closing events must go, or the wait below would be satisfied at once by old
  // lines.
  events.lines.clear();
  // The next job's first tick reports what it finds, 0 included.
  control.MP3Encode(win("long.wav"), win("two.mp3"), 128, "joint", "normal", 0, 320);
  control.MP3EncodePause();
  ASSERT_TRUE(runUntil([&] { return !events.lines.empty(); }, 2000));
  ASSERT_EQ(events.lines.size(), 1u);
  EXPECT_EQ(events.lines[0].rfind("Progress ", 0), 0u) << events.lines[0];
  // The pause may take hold a little after the start, so a small value is accepted as well as 0.
  EXPECT_LT(std::stoi(events.lines[0].substr(9)), 5);
  control.MP3EncodeResume();
  ASSERT_TRUE(runUntil([&] { return events.finished(); }, 120000));
  vek::pumpEvents(std::chrono::milliseconds(0));
  // Looks at the third line from the end directly: expectCleanEnd would reject the opening
  // "Progress 0" that is allowed here.
  EXPECT_EQ(events.lines[events.lines.size() - 3], "ErrorCode 0 No error ");
}

TEST_F(Module, TwoControlsRunTwoJobsAtOnceWithSeparateSettings) {
  Events otherEvents;
  vek::VekEncode mono(&events);
  vek::VekEncode stereo(&otherEvents);
  mono.MP3Encode(win("long.wav"), win("mono.mp3"), 96, "mono", "normal", 0, 320);
  stereo.MP3Encode(win("long.wav"), win("stereo.mp3"), 160, "stereo", "normal", 0, 320);
  // Had the controls shared an engine, the second request would have been refused with 9 during
  // the call.
  EXPECT_TRUE(events.lines.empty()) << "the second control saw the first one's job";
  EXPECT_TRUE(otherEvents.lines.empty());
  // Both run at once: each reports progress before either has finished.
  ASSERT_TRUE(runUntil([&] { return events.progressEvents() > 0 && otherEvents.progressEvents() > 0; }, kJobLimitMs));
  // Reading both flags right after the first common progress proves overlap; two jobs run one
  // after the other would have one finished here.
  EXPECT_FALSE(events.finished() || otherEvents.finished());
  ASSERT_TRUE(runUntil([&] { return events.finished() && otherEvents.finished(); }, 120000));
  vek::pumpEvents(std::chrono::milliseconds(0));
  expectCleanEnd(events.lines, "ErrorCode 0 No error ");
  expectCleanEnd(otherEvents.lines, "ErrorCode 0 No error ");
  const auto m = vek::test::probeMp3(dir.file("mono.mp3"));
  const auto s = vek::test::probeMp3(dir.file("stereo.mp3"));
  ASSERT_TRUE(m.decoded && s.decoded);
  // Mode and bit rate differ between the jobs, so settings leaking from one control to the other
  // would show in the decoded files.
  EXPECT_EQ(m.modes, std::set{vek::test::FrameMode::Mono});
  EXPECT_EQ(m.bitrates, std::set<int>{96});
  EXPECT_EQ(s.modes, std::set{vek::test::FrameMode::Stereo});
  EXPECT_EQ(s.bitrates, std::set<int>{160});
  // One engine copy per control, each under its own number, is what keeps the two states apart.
  EXPECT_TRUE(std::filesystem::exists(dir.file("VekSoftware/zoraz3ada100s_instance-1.dll")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("VekSoftware/zoraz3ada100s_instance-2.dll")));
}

TEST_F(Module, DestroyingDuringAJobCancelsItUnloadsTheEngineAndNoEventFollows) {
  const std::string copy = dir.file("VekSoftware/zoraz3ada100s_instance-1.dll");
  {
    vek::VekEncode control(&events);
    control.MP3Encode(win("long.wav"), win("long.mp3"), 128, "joint", "normal", 0, 320);
    ASSERT_TRUE(runUntil([&] { return events.progressEvents() > 0; }, kJobLimitMs));
    void* loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    // Gives back the probe's reference; otherwise the library would stay loaded after the control
    // is gone and the second probe would find it.
    dlclose(loaded);
  }
  // Taken after the block has destroyed the control, so events raised up to that point are allowed
  // and later ones are not.
  const size_t seen = events.lines.size();
  runUntil([] { return false; }, 600);
  EXPECT_EQ(events.lines.size(), seen);
  EXPECT_FALSE(events.finished());
  void* loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(loaded, nullptr) << "the engine library is still loaded";
  if (loaded != nullptr) dlclose(loaded);
  // The job stopped: its output no longer grows.
  const auto size = std::filesystem::file_size(dir.file("long.mp3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(std::filesystem::file_size(dir.file("long.mp3")), size);
}

TEST_F(Module, HostErrorsReachTheApplicationAsControlError) {
  vek::test::writeFile(dir.file("VekSoftware"), std::string("a file in the folder's place"));
  // Created outside the try block: construction deploys nothing, so the blocked folder is noticed
  // by the first method that needs the engine.
  vek::VekEncode control(&events);
  try {
    control.Remove_ID3V1_tag(win("short.wav"));
    FAIL() << "no error raised";
  } catch (const vek::ControlError& e) {
    EXPECT_EQ(e.number(), 70);
    // The exception crosses the module boundary with number and text intact; the path in the text
    // is in Windows form with a closing backslash.
    EXPECT_EQ(e.description(), "Unable to create the destination folder " + win("") + "\\VekSoftware\\");
  }
}

TEST_F(Module, WindowsFormOfAPosixPath) {
  EXPECT_EQ(vek::toWindowsPath("/tmp/a b/c.wav"), "Z:\\tmp\\a b\\c.wav");
  // A backslash is an ordinary character in a POSIX name but a separator in the Windows form, so
  // such a path has no faithful translation and yields no value.
  EXPECT_EQ(vek::toWindowsPath("/tmp/back\\slash"), std::nullopt);
}

// Controls on several threads at once, each thread with a main context of its
// own, released together.
TEST(ModuleThreads, ControlsOnEightThreadsEncodeAtOnce) {
  vek::test::TempDir dir;
  vek::test::ScopedTmpdir tmpdir(dir.path());
  vek::test::writeToneWav(dir.file("in.wav"), 2, 44100, 44100 * 3);
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Sized before the threads start, so each thread writes an element of its own and needs no lock.
  std::vector<Lines> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. The other captures are
    // references to locals, which stay valid because the threads are joined before the function
    // ends.
    threads.emplace_back([&, i] {
      MainContext context;
      Events events;
      vek::VekEncode control(&events);
      // Each thread reports in and then spins until all eight have done so, so that the encode
      // calls, and with them the first deployments, happen as close together as possible.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      control.MP3Encode(dir.windows("in.wav"), dir.windows("out" + std::to_string(i) + ".mp3"), 128, "joint", "normal",
                        0, 320);
      // The result is not checked here: a job that ran out of time shows up below as a list
      // without its closing events.
      runUntil([&] { return events.finished(); }, 120000);
      vek::pumpEvents(std::chrono::milliseconds(0));
      results[i] = events.lines;
    });
  }
  // All checks come after the joins, when the results are complete and no thread is writing them
  // any more.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    expectCleanEnd(results[i], "ErrorCode 0 No error ");
    const auto probe = vek::test::probeMp3(dir.file("out" + std::to_string(i) + ".mp3"));
    EXPECT_TRUE(probe.decoded) << probe.error;
    // 3 seconds are 132,300 samples, again give or take one frame.
    EXPECT_NEAR(static_cast<double>(vek::test::contentSamples(probe)), 44100.0 * 3, 1152);
  }
}

}  // namespace
