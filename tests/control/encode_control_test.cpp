// The control's encode requests, polling, events, termination and tag
// methods, observed on a recording stand-in for the host objects.
#include "control/encode_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "tests/control/recording_link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v2_store_order.h"

namespace vek::control {
namespace {

using test::Recording;
using test::RecordingEvents;
using test::RecordingLink;
using Lines = std::vector<std::string>;

const std::string kEncoderUp[] = {"init engine", "init encoder"};

// Holds one control wired to a recording. The recording is a shared_ptr that the test keeps too,
// so its log can still be read after control.reset(). The control is declared last and therefore
// destroyed first, while the event sink, the context and the folder it may use still exist.
class ControlTest : public testing::Test {
 protected:
  ControlTest() {
    vek::test::writeFile(dir.file("in.wav"), std::string(64, 'x'));
    input = dir.windows("in.wav");
    output = dir.windows("out.mp3");
    control = make();
  }

  // The control gets a plain pointer to events, so the fixture's sink has to outlive whatever this
  // returns.
  std::unique_ptr<VekEncode> make() { return ControlAccess::make(std::make_unique<RecordingLink>(rec), &events); }

  // Leaves a polled job running and an empty log, so that later log checks see only what the test
  // itself causes. Tests set "intreturn" after this call, because MP3Encode asks for it too: an
  // answer of 1000 set beforehand would refuse the job as busy.
  void startJob() {
    control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
    ASSERT_TRUE(inside(*control).timerEnabled());
    rec->log.clear();
  }

  vek::test::TempDir dir;
  vek::test::MainContext context;
  std::shared_ptr<Recording> rec = std::make_shared<Recording>();
  RecordingEvents events;
  std::string input, output;
  std::unique_ptr<VekEncode> control;
};

// --- Encode requests ---------------------------------------------------------

TEST_F(ControlTest, AnAcceptedRequestSendsTheSettingsThenTheFilesAndStartsPolling) {
  // Fixes the full order of a request: bring-up, busy test, settings, and the file names last,
  // once the engine has its settings. "dual" and "high" both travel as 2. No encoder knob was set,
  // so none is sent.
  control->MP3Encode(input, output, 192, "dual", "high", 1, 256);
  EXPECT_EQ(rec->log, (Lines{
                          "init engine",
                          "init encoder",
                          "CallWindow intreturn <1 blanks>|<1 blanks>|<1 blanks>",
                          "CallWindowLONG bitrate 192 0 0",
                          "CallWindowLONG vbr 1 0 0",
                          "CallWindowLONG vbrmaxbitrate 256 0 0",
                          "CallWindowLONG stereomode 2 0 0",
                          "CallWindowLONG quality 2 0 0",
                          "CallWindow passfiles " + input + "|" + output + "|<1 blanks>",
                      }));
  EXPECT_TRUE(inside(*control).timerEnabled());
  EXPECT_TRUE(events.lines.empty());
}

TEST_F(ControlTest, NumbersGoToTheEngineUnchecked) {
  // The extremes must arrive as given: no clamping of -1 or INT32_MIN, and no reduction of the VBR
  // value 7 to a flag.
  control->MP3Encode(input, output, -1, "stereo", "normal", 7, INT32_MIN);
  EXPECT_EQ(rec->count("CallWindowLONG bitrate -1 0 0"), 1u);
  EXPECT_EQ(rec->count("CallWindowLONG vbr 7 0 0"), 1u);
  EXPECT_EQ(rec->count("CallWindowLONG vbrmaxbitrate -2147483648 0 0"), 1u);
}

// Once set, libmp3lame's settings follow MP3Encode's own numbers, unchecked,
// with every later encode; the ones not set go at the engine's defaults.
TEST_F(ControlTest, EncoderKnobsFollowTheSettingsOnceSet) {
  // Two of the four knobs are set, yet four knob lines are expected: the untouched ones go out as
  // 0 for the ABR bitrate and -1 for the LAME quality.
  control->setVbrQuality(4);
  control->setOutputSampleRate(22050);
  control->MP3Encode(input, output, 128, "joint", "normal", 1, 320);
  const Lines knobs = {
      "CallWindowLONG quality 0 0 0",
      "CallWindowLONG vbrquality 4 0 0",
      "CallWindowLONG abrbitrate 0 0 0",
      "CallWindowLONG lamequality -1 0 0",
      "CallWindowLONG outputsamplerate 22050 0 0",
      "CallWindow passfiles " + input + "|" + output + "|<1 blanks>",
  };
  ASSERT_GE(rec->log.size(), knobs.size());
  // Compares only the end of the log, which pins the knobs between the quality line and
  // "passfiles".
  EXPECT_EQ(Lines(rec->log.end() - static_cast<std::ptrdiff_t>(knobs.size()), rec->log.end()), knobs);

  rec->log.clear();
  // The VBR quality of 4 is not set again, so finding it in the second request shows that knobs
  // persist between encodes.
  control->setAbrBitrate(-5);
  control->setLameQuality(11);
  control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
  EXPECT_EQ(rec->count("CallWindowLONG vbrquality 4 0 0"), 1u);
  EXPECT_EQ(rec->count("CallWindowLONG abrbitrate -5 0 0"), 1u);
  EXPECT_EQ(rec->count("CallWindowLONG lamequality 11 0 0"), 1u);
}

// One refused request: the state the engine answers, the two paths, and the error event expected.
// The name serves as the test's suffix.
struct Refusal {
  const char* name;
  int32_t state;   // what "intreturn" answers
  const char* in;  // "$in" is the readable input file, "$out" the output path
  const char* out;
  int32_t code;
  const char* message;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class RefusedRequest : public ControlTest, public testing::WithParamInterface<Refusal> {
 protected:
  // Placeholders are needed because the parameters are built before the fixture has a folder. Only
  // an exact match is replaced, so an empty string or a single blank reaches the control
  // unchanged.
  std::string resolve(const std::string& text) {
    if (text == "$in") return input;
    if (text == "$out") return output;
    return text;
  }
};

// The expected log ends with the busy test: a refused request still brings up both hosts, but
// neither settings nor file names follow, and polling never starts.
TEST_P(RefusedRequest, ReportsItsCodeAndSendsNothingButTheBusyTest) {
  const Refusal& r = GetParam();
  rec->results["intreturn"] = {r.state};
  // "$IN" is not known to resolve(), so it is built here. A path such as Z:\t\in.wav becomes
  // Z:\t\.\in.wav, which a plain text comparison with the output would take for a different file.
  std::string in = r.in == std::string("$IN") ? std::string() : resolve(r.in);
  if (r.in == std::string("$IN")) {
    // The same file spelt another way: its folder, ".", its name.
    const size_t name = input.find_last_of('\\') + 1;
    in = input.substr(0, name) + ".\\" + input.substr(name);
  }
  control->MP3Encode(in, resolve(r.out), 128, "joint", "normal", 0, 320);
  EXPECT_EQ(events.lines, Lines{"ErrorCode " + std::to_string(r.code) + " " + r.message});
  EXPECT_EQ(rec->log, (Lines{"init engine", "init encoder", "CallWindow intreturn <1 blanks>|<1 blanks>|<1 blanks>"}));
  EXPECT_FALSE(inside(*control).timerEnabled());
}

// The rows also fix the order of the checks. Two empty paths give code 2, so the same-file test
// comes before the tests for emptiness. State 112 in "OutputEmpty" is not taken as busy, and a
// single blank counts as an invalid path, not as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Validation, RefusedRequest,
    testing::Values(
        Refusal{"Busy", 1000, "$in", "$out", 9, "Already executing , wait for the end or call the cancel function"},
        Refusal{"SameFileOtherSpelling", 0, "$IN", "$in", 2, "The input file is the same as the output"},
        Refusal{"BothEmpty", 0, "", "", 2, "The input file is the same as the output"},
        Refusal{"InputEmpty", 0, "", "$out", 3, "The input file is empty "},
        Refusal{"OutputEmpty", 112, "$in", "", 4, "The outputfile file is empty "},
        Refusal{"InputMissing", 0, "Z:\\no\\such\\file.wav", "$out", 5, "The input file or path is invalid"},
        Refusal{"InputOneBlank", 0, " ", "$out", 5, "The input file or path is invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

// The busy test compares with exactly 1000. A change to "1000 or more" would refuse this request.
TEST_F(ControlTest, AStateAboveTheRunningValueIsNotBusy) {
  rec->results["intreturn"] = {1001};
  control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
  EXPECT_TRUE(events.lines.empty());
  EXPECT_EQ(rec->count("CallWindow passfiles"), 1u);
}

// The control does not look at the input's length; an existing file of no bytes is still passed on
// to the engine.
TEST_F(ControlTest, AZeroLengthInputPassesTheControlsChecks) {
  vek::test::writeFile(dir.file("empty.wav"), std::string());
  control->MP3Encode(dir.windows("empty.wav"), output, 128, "joint", "normal", 0, 320);
  EXPECT_TRUE(events.lines.empty());
  EXPECT_EQ(rec->count("CallWindow passfiles"), 1u);
}

// A pair of setting words and the numbers the engine should receive for them.
struct Mapping {
  const char* stereoMode;
  const char* quality;
  int32_t stereoNumber;
  int32_t qualityNumber;
  friend void PrintTo(const Mapping& m, std::ostream* os) { *os << "'" << m.stereoMode << "' '" << m.quality << "'"; }
};

class TextSettings : public ControlTest, public testing::WithParamInterface<Mapping> {};

// The whole line is searched for, number included, so a word mapped to the wrong number gives a
// count of 0.
TEST_P(TextSettings, AreSentAsTheirNumbers) {
  control->MP3Encode(input, output, 128, GetParam().stereoMode, GetParam().quality, 0, 320);
  EXPECT_EQ(rec->count("CallWindowLONG stereomode " + std::to_string(GetParam().stereoNumber) + " 0 0"), 1u);
  EXPECT_EQ(rec->count("CallWindowLONG quality " + std::to_string(GetParam().qualityNumber) + " 0 0"), 1u);
}

// Words match by exact case and without trimming, and anything else becomes 0 without an error. So
// "mono" is sent as 3 but "Mono" as 0, and "joint " with its trailing blank is 0 as well.
INSTANTIATE_TEST_SUITE_P(ExactWordsOnly, TextSettings,
                         testing::Values(Mapping{"stereo", "normal", 0, 0}, Mapping{"joint", "low", 1, 1},
                                         Mapping{"dual", "high", 2, 2}, Mapping{"mono", "", 3, 0},
                                         Mapping{"Mono", "High", 0, 0}, Mapping{"MONO", "LOW", 0, 0},
                                         Mapping{"", "normal ", 0, 0}, Mapping{"joint ", "hi", 0, 0}));

// The init lines come before each command, so these methods bring the hosts up themselves and need
// no earlier MP3Encode. None of them starts the timer.
TEST_F(ControlTest, PauseResumeAndCancelAreSentWhetherOrNotAJobRuns) {
  control->MP3EncodePause();
  control->MP3EncodeResume();
  control->MP3EncodeCancel();
  EXPECT_EQ(rec->log, (Lines{"init engine", "init encoder", "CallWindow pause <1 blanks>|<1 blanks>|<1 blanks>",
                             "init engine", "init encoder", "CallWindow resume <1 blanks>|<1 blanks>|<1 blanks>",
                             "init engine", "init encoder", "CallWindow cancel <1 blanks>|<1 blanks>|<1 blanks>"}));
  EXPECT_TRUE(events.lines.empty());
  EXPECT_FALSE(inside(*control).timerEnabled());
}

// The level is checked before the hosts are touched, unlike MP3Encode, which brings them up first.
// Hence four error events and an empty log for the bad levels.
TEST_F(ControlTest, APriorityOutsideOneToThreeIsRefusedWithoutABringUp) {
  for (int32_t level : {0, 4, -1, 7}) control->SelectProcessPriority(level);
  EXPECT_EQ(events.lines, Lines(4, "ErrorCode 12 Invalid priority level"));
  EXPECT_TRUE(rec->log.empty());
  for (int32_t level : {1, 2, 3}) control->SelectProcessPriority(level);
  EXPECT_EQ(rec->log, (Lines{"init engine", "init encoder", "CallWindowLONG intpriority 1 0 0", "init engine",
                             "init encoder", "CallWindowLONG intpriority 2 0 0", "init engine", "init encoder",
                             "CallWindowLONG intpriority 3 0 0"}));
}

TEST_F(ControlTest, ControlNameAndAboutWithoutADisplayTouchNoHost) {
  // Both variables have to go, since GTK could otherwise open the box on either kind of display.
  vek::test::ScopedEnv noX("DISPLAY", nullptr);
  vek::test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(control->ControlName(), "Vek MP3 Encoder OCX 1.0.0");
  control->About();  // returns at once: no display
  EXPECT_TRUE(rec->log.empty());
  EXPECT_TRUE(events.lines.empty());
}

TEST_F(ControlTest, AHostErrorEndsTheMethodWhereItOccurs) {
  // The hook runs after its line has been logged, so the failing "init encoder" still appears in
  // the log checked below.
  rec->before = [](const std::string& line) {
    if (line == "init encoder") throw ControlError(70, "Unable to create the destination folder Z:\\t\\VekSoftware\\");
  };
  try {
    control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
    FAIL() << "no error raised";
  } catch (const ControlError& e) {
    // Outside a tick the error reaches the caller as an exception and not as an ErrorCode event.
    // Number and text must come through unaltered.
    EXPECT_EQ(e.number(), 70);
    EXPECT_EQ(e.description(), "Unable to create the destination folder Z:\\t\\VekSoftware\\");
    EXPECT_STREQ(e.what(), "Unable to create the destination folder Z:\\t\\VekSoftware\\");
  }
  EXPECT_EQ(rec->log, (Lines{"init engine", "init encoder"}));
  EXPECT_FALSE(inside(*control).timerEnabled());
  EXPECT_TRUE(events.lines.empty());
}

// --- Polling -----------------------------------------------------------------

TEST_F(ControlTest, ATickAsksProgressThenStateAndReportsOnlyChanges) {
  startJob();
  // One answer is used per tick, and the last one repeats when the list runs out, as with the
  // single 1000 below. The six values hold two changes, 0 to 12 and 12 to 40, hence two events.
  rec->results["progress"] = {0, 0, 12, 12, 40, 40};
  rec->results["intreturn"] = {1000};
  for (int i = 0; i < 6; ++i) inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"Progress 12", "Progress 40"}));  // the first job's 0 is not reported
  // Four lines per tick: the two init lines, the progress question and the state question.
  EXPECT_EQ(rec->log.size(), 6u * 4);
  EXPECT_EQ(Lines(rec->log.begin(), rec->log.begin() + 4),
            (Lines{"init engine", "init encoder", "CallWindow progress <1 blanks>|<1 blanks>|<1 blanks>",
                   "CallWindow intreturn <1 blanks>|<1 blanks>|<1 blanks>"}));
  EXPECT_TRUE(inside(*control).timerEnabled());
  EXPECT_EQ(inside(*control).lastProgress(), 40);
}

TEST_F(ControlTest, TheEndOfAJobGivesErrorCodeFinishedAndProgress100) {
  startJob();
  // The second tick asks for progress before state, so 97 is still reported ahead of the closing
  // events.
  rec->results["progress"] = {30, 97};
  rec->results["intreturn"] = {1000, 0};
  inside(*control).tick();
  inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"Progress 30", "Progress 97", "ErrorCode 0 No error ", "Finished", "Progress 100"}));
  EXPECT_FALSE(inside(*control).timerEnabled());
  // The last progress goes back to -1 and does not stay at 100, so that any first value of the
  // next job, even 0, counts as a change.
  EXPECT_EQ(inside(*control).lastProgress(), -1);
}

TEST_F(ControlTest, EveryJobAfterTheFirstReportsItsFirstProgressEvenZero) {
  startJob();
  rec->results["progress"] = {0};
  // The answers in turn: 1000 keeps the first job running, 0 ends it, 0 lets the second MP3Encode
  // through, and 1000 keeps the new job running for both of its ticks.
  rec->results["intreturn"] = {1000, 0, 0, 1000};  // the third answers the busy test
  inside(*control).tick();
  inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"ErrorCode 0 No error ", "Finished", "Progress 100"}));
  events.lines.clear();
  control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
  inside(*control).tick();
  inside(*control).tick();
  // A single event for two ticks: the first 0 differs from the stored -1, the second equals the
  // stored 0.
  EXPECT_EQ(events.lines, (Lines{"Progress 0"}));
}

// A state that ends a job, with the error number and text expected for it.
struct JobEnd {
  int32_t state;
  int32_t number;
  const char* message;
  friend void PrintTo(const JobEnd& e, std::ostream* os) { *os << e.state; }
};

class EndOfJob : public ControlTest, public testing::WithParamInterface<JobEnd> {};

// A failed job closes with the same three events as a good one, so a handler cannot tell success
// from Finished or Progress 100; only the ErrorCode differs.
TEST_P(EndOfJob, IsReportedWithTheJobsCodeThenFinishedAndProgress100) {
  startJob();
  rec->results["intreturn"] = {GetParam().state};
  inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"ErrorCode " + std::to_string(GetParam().number) + " " + GetParam().message,
                                 "Finished", "Progress 100"}));
  EXPECT_FALSE(inside(*control).timerEnabled());
}

// Codes with a known text keep their number. Others become 255 with the raw state in the message,
// so 113 gives "Unexpected error 113" although its neighbour 112 is known. The rows -5 and 999
// show that states below 1000 end the job.
INSTANTIATE_TEST_SUITE_P(Codes, EndOfJob,
                         testing::Values(JobEnd{102, 102, "Invalid wav file"}, JobEnd{112, 112, "User abort"},
                                         JobEnd{120, 120, "Invalid stereo mode value"},
                                         JobEnd{10, 255, "Unexpected error 10"},
                                         JobEnd{113, 255, "Unexpected error 113"},
                                         JobEnd{-5, 255, "Unexpected error -5"},
                                         JobEnd{999, 255, "Unexpected error 999"}));

// Polling treats values above 1000 as still running, while the busy test of MP3Encode accepts only
// 1000 itself. The two comparisons must not be merged.
TEST_F(ControlTest, AStateAbove1000KeepsPolling) {
  startJob();
  rec->results["intreturn"] = {1001, 5000, INT32_MAX};
  for (int i = 0; i < 3; ++i) inside(*control).tick();
  EXPECT_TRUE(events.lines.empty());
  EXPECT_TRUE(inside(*control).timerEnabled());
}

TEST_F(ControlTest, LastProgressTakesWhatTheProgressHandlerLeaves) {
  startJob();
  rec->results["progress"] = {10, 50, 50};
  rec->results["intreturn"] = {1000};
  // The handler receives the progress by reference. It is told 10 and leaves 50, which becomes the
  // stored value, so the two polled 50s that follow are no change and raise nothing.
  events.progressHook = [](int32_t& p) {
    if (p == 10) p = 50;
  };
  for (int i = 0; i < 3; ++i) inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"Progress 10"}));
  EXPECT_EQ(inside(*control).lastProgress(), 50);
}

TEST_F(ControlTest, AHostErrorDuringATickEndsPollingWithErrorCodeAndFinished) {
  startJob();
  rec->results["progress"] = {5};
  rec->results["intreturn"] = {1000};
  inside(*control).tick();
  // The hook is installed only after one good tick, so the failure strikes a job that is already
  // being polled.
  rec->before = [](const std::string& line) {
    if (line.rfind("CallWindow intreturn", 0) == 0) {
      throw ControlError(5007, "Error loading a required dll , please contact the developer x@y");
    }
  };
  inside(*control).tick();
  // A host error inside a tick becomes events, because no caller is there to catch it. The closing
  // Progress 100 is left out, and the 5 polled again is no change.
  EXPECT_EQ(events.lines,
            (Lines{"Progress 5", "ErrorCode 5007 Error loading a required dll , please contact the developer x@y",
                   "Finished"}));
  EXPECT_FALSE(inside(*control).timerEnabled());
  EXPECT_EQ(inside(*control).lastProgress(), -1);
}

// The tick must have switched its timer off before it raises ErrorCode. Were that done afterwards,
// it would stop the polling of the job the handler has just started.
TEST_F(ControlTest, ANewJobStartedFromTheErrorCodeHandlerIsStillPolled) {
  startJob();
  rec->results["intreturn"] = {0};
  events.after = [&](const std::string& line) {
    if (line.rfind("ErrorCode 0", 0) == 0) {
      events.after = nullptr;
      // The repeated state 0 also answers this call's busy test, so the nested request is
      // accepted.
      control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
    }
  };
  inside(*control).tick();
  EXPECT_EQ(events.lines, (Lines{"ErrorCode 0 No error ", "Finished", "Progress 100"}));
  EXPECT_TRUE(inside(*control).timerEnabled());
}

TEST_F(ControlTest, TheTimerTicksOnTheCreatingThreadsContextUntilTheJobEnds) {
  rec->results["progress"] = {0, 20, 60};
  // The leading 0 answers the busy test. The first three ticks then read 1000 and the fourth reads
  // 112. That makes four progress questions, the last of them repeating 60 without an event.
  rec->results["intreturn"] = {0, 1000, 1000, 1000, 112};
  control->MP3Encode(input, output, 128, "joint", "normal", 0, 320);
  ASSERT_TRUE(vek::test::runUntil([&] { return !inside(*control).timerEnabled(); }));
  EXPECT_EQ(events.lines,
            (Lines{"Progress 20", "Progress 60", "ErrorCode 112 User abort", "Finished", "Progress 100"}));
  EXPECT_EQ(rec->count("CallWindow progress"), 4u);
  // Disabled: nothing is due any more.
  rec->log.clear();
  // The log was emptied just before, so a timer still alive on this context would show up as new
  // lines while the events are pumped.
  vek::pumpEvents(std::chrono::milliseconds(600));
  EXPECT_TRUE(rec->log.empty());
}

// No job was started, so the context has nothing to dispatch. The result must be false both
// without waiting and after a short wait.
TEST_F(ControlTest, PumpEventsReturnsWhenNothingIsDue) {
  EXPECT_FALSE(vek::pumpEvents(std::chrono::milliseconds(0)));
  EXPECT_FALSE(vek::pumpEvents(std::chrono::milliseconds(20)));
}

// --- Termination -------------------------------------------------------------

TEST_F(ControlTest, DestroyingDuringAJobCancelsWaitsAndUnloadsWithoutEvents) {
  startJob();
  control.reset();
  // Asking whether anything is loaded comes first, and unloading comes after the cancel, since the
  // engine must still be there to receive it.
  EXPECT_EQ(rec->log, (Lines{"loaded?", "init engine", "init encoder",
                             "CallWindow cancel <1 blanks>|<1 blanks>|<1 blanks>", "deinit"}));
  EXPECT_TRUE(events.lines.empty());
}

// A control that never loaded its hosts must not bring them up merely to shut them down, so the
// question is the only line.
TEST_F(ControlTest, DestroyingAControlThatLoadedNothingSendsNothing) {
  rec->loaded = false;
  control.reset();
  EXPECT_EQ(rec->log, Lines{"loaded?"});
}

// A failed encoder bring-up must neither skip the cancel nor the unload: the engine may still be
// running the job.
TEST_F(ControlTest, DestroyingCancelsEvenWhenTheEncoderHostFails) {
  startJob();
  rec->before = [](const std::string& line) {
    if (line == "init encoder") throw ControlError(70, "Unable to create the destination folder x");
  };
  // An exception leaving a destructor ends the process, so the error has to be swallowed inside.
  control.reset();  // must not throw
  EXPECT_EQ(rec->log, (Lines{"loaded?", "init engine", "init encoder",
                             "CallWindow cancel <1 blanks>|<1 blanks>|<1 blanks>", "deinit"}));
}

// The control is destroyed while its own tick is still on the stack. Once the handler returns, the
// tick has to notice this without touching the dead object, and so Progress 100 never comes.
TEST_F(ControlTest, DestroyingFromTheFinishedHandlerStopsAllFurtherEvents) {
  startJob();
  rec->results["intreturn"] = {112};
  events.after = [&](const std::string& line) {
    if (line == "Finished") control.reset();
  };
  inside(*control).tick();
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(events.lines, (Lines{"ErrorCode 112 User abort", "Finished"}));
  // One unload only: the interrupted tick must not repeat the clean-up.
  EXPECT_EQ(rec->count("deinit"), 1u);
}

// --- Tag methods -------------------------------------------------------------

TEST_F(ControlTest, ReadingAnId3v1TagFetchesEachFieldThroughA300BlankBuffer) {
  // The empty album is deliberate: it has to overwrite the caller's old text and not be skipped.
  rec->texts = {{"v1Title", "Song"}, {"v1Artist", "Band"}, {"v1Album", ""}, {"v1Year", "1999"}, {"v1Comment", "Hi"}};
  rec->results["v1Track"] = {5};
  rec->results["v1Genre"] = {17};
  int32_t track = -1, genre = -1;
  std::string title = "t", artist = "a", album = "al", year = "y", comment = "c";
  EXPECT_EQ(control->Read_ID3_v1_tag("Z:\\m.mp3", track, title, artist, album, year, genre, comment), 0);
  // Only the engine is brought up for tags. The file is read once, then the five texts and the two
  // numbers are fetched from what the engine holds.
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 getid3v1 Z:\\m.mp3| 0", "CallWindow2 v1Title <300 blanks>| 0",
                             "CallWindow2 v1Artist <300 blanks>| 0", "CallWindow2 v1Album <300 blanks>| 0",
                             "CallWindow2 v1Year <300 blanks>| 0", "CallWindow2 v1Comment <300 blanks>| 0",
                             "CallWindowLONG v1Track 0 0 0", "CallWindowLONG v1Genre 0 0 0"}));
  EXPECT_EQ(title, "Song");
  EXPECT_EQ(artist, "Band");
  EXPECT_EQ(album, "");
  EXPECT_EQ(year, "1999");
  EXPECT_EQ(comment, "Hi");
  EXPECT_EQ(track, 5);
  EXPECT_EQ(genre, 17);
  EXPECT_TRUE(events.lines.empty());
}

// The result code decides before any field is fetched, so the log stops after "getid3v1" and the
// callers' variables keep their values.
TEST_F(ControlTest, AFailedId3v1ReadReturnsTheCodeAndTouchesNoArgument) {
  rec->results["getid3v1"] = {3};
  int32_t track = 9, genre = 8;
  std::string title = "t", artist = "a", album = "al", year = "y", comment = "c";
  EXPECT_EQ(control->Read_ID3_v1_tag("Z:\\m.mp3", track, title, artist, album, year, genre, comment), 3);
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 getid3v1 Z:\\m.mp3| 0"}));
  EXPECT_EQ(std::tie(track, genre, title, artist, album, year, comment),
            std::make_tuple(9, 8, "t", "a", "al", "y", "c"));
}

// In ID3v1.1 the track number takes the end of the comment field, so the order of these two calls
// is part of what is checked. The empty album is sent as well, and the file name goes last, with
// the call whose result is returned.
TEST_F(ControlTest, WritingAnId3v1TagSetsTheTrackBeforeTheComment) {
  rec->results["setid3v1"] = {7};
  EXPECT_EQ(control->Write_ID3_v1_tag("Z:\\m.mp3", 5, "T", "A", "", "2001", 12, "C"), 7);
  EXPECT_EQ(rec->log,
            (Lines{"init engine", "CallWindow2 wv1Title T| 0", "CallWindow2 wv1Artist A| 0", "CallWindow2 wv1Album | 0",
                   "CallWindow2 wv1Year 2001| 0", "CallWindowLONG wv1Track 5 0 0", "CallWindow2 wv1Comment C| 0",
                   "CallWindowLONG wv1Genre 12 0 0", "CallWindow2 setid3v1 Z:\\m.mp3| 0"}));
}

// The engine's number is handed back as it is, negative values included, and raises no event.
TEST_F(ControlTest, RemovingAnId3v1TagReturnsTheEnginesResult) {
  rec->results["removeid3v1"] = {-3};
  EXPECT_EQ(control->Remove_ID3V1_tag("Z:\\m.mp3"), -3);
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 removeid3v1 Z:\\m.mp3| 0"}));
}

// The first event carries 1 and no name, telling the listener to clear its list; the names follow
// with 0. Indices 0 to 148 make 149 names, so 150 events.
TEST_F(ControlTest, TheGenreListIsAClearingEventThen149Names) {
  rec->texts["generategenre"] = "Name";
  control->Generate_ID3v1Genre();
  ASSERT_EQ(events.lines.size(), 150u);
  EXPECT_EQ(events.lines.front(), "Genre 1 ");
  EXPECT_EQ(Lines(events.lines.begin() + 1, events.lines.end()), Lines(149, "Genre 0 Name"));
  // Also 150 lines, but made up differently: one bring-up for the whole list plus 149 requests.
  ASSERT_EQ(rec->log.size(), 150u);
  EXPECT_EQ(rec->log[0], "init engine");
  for (int i = 0; i <= 148; ++i) {
    EXPECT_EQ(rec->log[1 + i], "CallWindow2 generategenre <300 blanks>| " + std::to_string(i));
  }
}

// The third event is the second name, after the clearing event and the first name. The loop must
// check that the control still exists before asking for another, so just two requests are logged.
TEST_F(ControlTest, DestroyingTheControlFromAGenreHandlerEndsTheList) {
  events.after = [&](const std::string&) {
    if (events.lines.size() == 3) control.reset();
  };
  control->Generate_ID3v1Genre();
  EXPECT_EQ(events.lines.size(), 3u);
  EXPECT_EQ(rec->count("CallWindow2 generategenre"), 2u);
}

TEST_F(ControlTest, ReadingAnId3v2TagFetchesEachFieldBySizePlusTenThenCleansUp) {
  int32_t size = 0;
  for (const char* f : vek::test::kV2StoreOrder) {
    // Gives the fields the sizes 0, 1, 2 and so on, so that a buffer made with another field's
    // size would show in the log.
    rec->results[std::string("v2") + f + "size"] = {size++};
    rec->texts[std::string("v2") + f] = std::string("<") + f + ">";
  }
  std::string v[12];
  for (auto& s : v) s = "old";
  EXPECT_EQ(
      control->Read_ID3_v2_tag("Z:\\m.mp3", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]),
      0);
  Lines expected{"init engine", "CallWindow2 getid3v2 Z:\\m.mp3| 0"};
  // Starts the count again to replay the same sizes. A field of size 3 is fetched through 10 + 3 =
  // 13 blanks.
  size = 0;
  for (const char* f : vek::test::kV2StoreOrder) {
    expected.push_back(std::string("CallWindowLONG v2") + f + "size 0 0 0");
    expected.push_back(std::string("CallWindow2 v2") + f + " <" + std::to_string(10 + size++) + " blanks>| 0");
  }
  expected.push_back("CallWindowLONG v2cleanup 0 0 0");
  EXPECT_EQ(rec->log, expected);
  // The order of the method's parameters, kept apart from the order in which the fields are
  // fetched. Each text names its own field, so a value stored in the wrong argument is caught.
  const char* args[] = {"Track",   "Title",     "Artist", "Album",     "Year",           "Genre",
                        "Comment", "EncodedBy", "URL",    "Copyright", "OriginalArtist", "Composer"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], std::string("<") + args[i] + ">");
}

// Unlike the ID3v1 read, a failed ID3v2 read makes one more call: the clean-up has to run even
// though no field was fetched.
TEST_F(ControlTest, AFailedId3v2ReadTouchesNoArgumentAndStillCleansUp) {
  rec->results["getid3v2"] = {2};
  std::string v[12];
  for (auto& s : v) s = "old";
  EXPECT_EQ(
      control->Read_ID3_v2_tag("Z:\\m.mp3", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]),
      2);
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 getid3v2 Z:\\m.mp3| 0", "CallWindowLONG v2cleanup 0 0 0"}));
  for (const auto& s : v) EXPECT_EQ(s, "old");
}

TEST_F(ControlTest, AnId3v2SizeThatOverflowsWithItsRoomIsAnOverflowError) {
  // With the 10 characters of room added, this is one more than INT32_MAX. INT32_MAX - 10 would be
  // the largest size that still fits.
  rec->results["v2Composersize"] = {INT32_MAX - 9};
  std::string v[12];
  try {
    control->Read_ID3_v2_tag("Z:\\m.mp3", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    FAIL() << "no error raised";
  } catch (const ControlError& e) {
    EXPECT_EQ(e.number(), 6);
    EXPECT_EQ(e.description(), "Overflow");
  }
  // The error leaves the method at once, so neither the clean-up nor the fetch of this field is
  // reached.
  EXPECT_EQ(rec->count("CallWindowLONG v2cleanup"), 0u);
  EXPECT_EQ(rec->count("CallWindow2 v2Composer "), 0u);
}

// The temporary folder has to be known before the first clean-up. That clean-up comes ahead of the
// new fields, and a second one follows the write. The fields go out in reverse parameter order,
// Composer first and Track last, and empty ones are sent too.
TEST_F(ControlTest, WritingAnId3v2TagSendsTheFolderAndAllTwelveFieldsBetweenCleanups) {
  rec->results["setid3v2"] = {0};
  EXPECT_EQ(control->Write_ID3_v2_tag("Z:\\m.mp3", "1", "Ti", "", "", "", "", "", "", "", "", "", "Co"), 0);
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 definetempfolder Z:\\tmp\\VekSoftware\\| 0",
                             "CallWindowLONG v2cleanup 0 0 0", "CallWindow2 wv2Composer Co| 0",
                             "CallWindow2 wv2OriginalArtist | 0", "CallWindow2 wv2Copyright | 0",
                             "CallWindow2 wv2URL | 0", "CallWindow2 wv2EncodedBy | 0", "CallWindow2 wv2Comment | 0",
                             "CallWindow2 wv2Genre | 0", "CallWindow2 wv2Year | 0", "CallWindow2 wv2Album | 0",
                             "CallWindow2 wv2Artist | 0", "CallWindow2 wv2Title Ti| 0", "CallWindow2 wv2Track 1| 0",
                             "CallWindow2 setid3v2 Z:\\m.mp3| 0", "CallWindowLONG v2cleanup 0 0 0"}));
}

// Removal needs the folder but sets no fields, so it has no clean-up on either side.
TEST_F(ControlTest, RemovingAnId3v2TagSendsTheFolderFirstAndNoCleanup) {
  rec->results["remove_id3v2_tag"] = {4};
  EXPECT_EQ(control->Remove_ID3V2_tag("Z:\\m.mp3"), 4);
  EXPECT_EQ(rec->log, (Lines{"init engine", "CallWindow2 definetempfolder Z:\\tmp\\VekSoftware\\| 0",
                             "CallWindow2 remove_id3v2_tag Z:\\m.mp3| 0"}));
}

TEST_F(ControlTest, TagMethodsDuringAJobRaiseNoEventAndLeavePollingAlone) {
  // This also empties the log, so the "init encoder" count below covers the tag calls alone and
  // shows that they leave the encoder host untouched.
  startJob();
  control->Remove_ID3V1_tag("Z:\\m.mp3");
  control->Generate_ID3v1Genre();
  EXPECT_EQ(events.lines.size(), 150u);  // the genre list only
  EXPECT_TRUE(inside(*control).timerEnabled());
  EXPECT_EQ(rec->count("init encoder"), 0u);
}

}  // namespace
}  // namespace vek::control
