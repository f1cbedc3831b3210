// Encoding through the control as a COM client sees it: events through a real
// connection point, delivered by the message loop that runs Timer1, and the
// requests that steer a job.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <cctype>
#include <iostream>
#include <set>

#include "tests/support/mp3_probe.h"
#include "tests/windows/ocx/ocx_test_fixture.h"

namespace vek::ocxtest {
namespace {

// Drives jobs through encode and judges them by the events the recorder has collected. A started
// job reports its progress and end only while the test runs the message loop, so a test starts it,
// waits with waitForEnd or pumpUntil, and then reads the list. Refused requests and validation
// errors are already in the list when the method returns. The list grows over a Control's whole
// life; tests that need only the newest events note its size beforehand and look from that index
// on.
class OcxEncode : public OcxTest {};

// Joins the numbers for a failure message: 3, 7 and 12 give "3 7 12".
std::string numbers(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) out += (out.empty() ? "" : " ") + std::to_string(e.number);
  return out;
}

// Stops at the first event that is not Progress (id 3). With ids 3 3 1 2 3 it returns the first
// two, which leaves out the Progress 100 that closes a job after ErrorCode and Finished.
std::vector<Event> progressBeforeTheEnd(const std::vector<Event>& events) {
  std::vector<Event> progress;
  for (const Event& e : events) {
    if (e.id != 3) break;
    progress.push_back(e);
  }
  return progress;
}

// The order is part of the check, as is the space at the end of "No error ". The size is asserted
// first because the lines below index the vector; a failure there leaves only this helper, not the
// calling test.
void expectSuccessfulEnd(const std::vector<Event>& end) {
  ASSERT_EQ(end.size(), 3u) << "the end of a job is three events";
  EXPECT_EQ(end[0].describe(), "ErrorCode 0 \"No error \"");
  EXPECT_EQ(end[1].describe(), "Finished");
  EXPECT_EQ(end[2].describe(), "Progress 100");
}

TEST_F(OcxEncode, AWholeEncodeReportsRisingProgressThenItsEnd) {
  Control control;
  const std::string out = path("out.mp3");
  const CallResult started = encode(control, wav("in.wav", 60), out);
  ASSERT_EQ(started.hr, S_OK);
  EXPECT_EQ(V_VT(&started.value), VT_EMPTY);
  // No messages have been run since the call, so the timer has had no chance to report.
  EXPECT_TRUE(control.events().events.empty()) << "nothing is raised before the first tick";
  ASSERT_TRUE(waitForEnd(control)) << control.events().describe();
  pumpFor(600);  // two more ticks: nothing follows the end
  const std::vector<Event>& events = control.events().events;
  std::cout << "Event order of a whole encode (60 s stereo, 128 kbit/s):\n" << control.events().describe();

  const std::vector<Event> progress = progressBeforeTheEnd(events);
  EXPECT_FALSE(progress.empty()) << "a 60 s encode spans several ticks";
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].number, 1) << "a first job's 0 equals the initial LastProgress";
    EXPECT_LE(progress[i].number, 99);
    // Strictly greater: a percentage that has not moved since the last tick must not be reported
    // again.
    if (i > 0) {
      EXPECT_GT(progress[i].number, progress[i - 1].number) << numbers(progress);
    }
  }
  expectSuccessfulEnd(endOf(events));
  const test::Mp3Probe probe = test::probeMp3(temp_.file("out.mp3"));
  EXPECT_TRUE(probe.decoded) << probe.error;
  // MP3 audio comes in whole frames and encoders add padding, so the length is compared with a
  // tolerance.
  EXPECT_NEAR(probe.seconds(), 60.0, 0.1);
}

// A job long enough (about five seconds under Wine) to be steered while it runs.
constexpr int kLongSeconds = 300;

bool hasNewProgress(const Control& control, size_t from) {
  // The accessor is not const; the cast only serves to read the list.
  const auto& events = const_cast<Control&>(control).events().events;
  // Starting at `from` keeps Progress events of an earlier phase from counting, such as those
  // before a pause.
  for (size_t i = from; i < events.size(); ++i)
    if (events[i].id == 3) return true;
  return false;
}

TEST_F(OcxEncode, ValidationFailuresArriveBeforeTheMethodReturns) {
  const std::string in = wav("in.wav", 1);
  std::string upper = in;
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string input, output;
    long code;
    const char* text;
  };
  // The cases also fix the order of the checks: two empty names are equal, so they give code 2 and
  // not the 3 of an empty input.
  const std::vector<Case> cases = {
      {"same file in other letter case", in, upper, 2, "The input file is the same as the output"},
      {"both names empty", "", "", 2, "The input file is the same as the output"},
      {"input empty", "", path("out.mp3"), 3, "The input file is empty "},
      {"output empty", in, "", 4, "The outputfile file is empty "},
      {"input missing", path("missing.wav"), path("out.mp3"), 5, "The input file or path is invalid"},
  };
  Control control;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = control.events().events.size();
    const CallResult result = encode(control, c.input, c.output);
    EXPECT_EQ(result.hr, S_OK);
    // Copies only what this case added. With two events already in the list, `before` is 2 and the
    // copy starts at the third.
    const std::vector<Event> raised(control.events().events.begin() + static_cast<long>(before),
                                    control.events().events.end());
    ASSERT_EQ(raised.size(), 1u) << control.events().describe(before);
    EXPECT_EQ(raised[0].id, 1);
    EXPECT_EQ(raised[0].number, c.code);
    EXPECT_EQ(raised[0].text, c.text);
  }
  pumpFor(600);  // two ticks: no job was started, so no Finished follows
  // One event for each of the five cases, and none added by the ticks.
  EXPECT_EQ(control.events().events.size(), cases.size());
  EXPECT_FALSE(PathFileExistsA(temp_.windows("out.mp3").c_str()));
}

TEST_F(OcxEncode, AnInvalidPriorityIsCode12AndDeploysNothing) {
  Control control;
  // 0 and 4 lie just outside the valid levels 1 to 3.
  for (long level : {0L, 4L, -1L}) {
    const size_t before = control.events().events.size();
    EXPECT_EQ(control
                  .call(L"SelectProcessPriority",
                        [&] {
                          std::vector<Arg> a;
                          a.emplace_back(level);
                          return a;
                        }())
                  .hr,
              S_OK);
    // Also guards back() below, which needs a list that is not empty.
    ASSERT_EQ(control.events().events.size(), before + 1) << "level " << level;
    EXPECT_EQ(control.events().events.back().describe(), "ErrorCode 12 \"Invalid priority level\"");
  }
  // The folder is still absent, so this method reports a bad level without needing the engine.
  EXPECT_EQ(GetFileAttributesA(deploymentFolder().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OcxEncode, APriorityLevelSetsTheProcessClassForTheNextJob) {
  const std::string in = wav("in.wav", 2);
  // The order is deliberate in its effect: ending with level 2 leaves the test process at normal
  // priority.
  const std::vector<std::pair<long, DWORD>> levels = {
      {1, IDLE_PRIORITY_CLASS}, {3, HIGH_PRIORITY_CLASS}, {2, NORMAL_PRIORITY_CLASS}};
  Control control;
  for (const auto& [level, priorityClass] : levels) {
    SCOPED_TRACE(level);
    std::vector<Arg> args;
    args.emplace_back(level);
    ASSERT_EQ(control.call(L"SelectProcessPriority", std::move(args)).hr, S_OK);
    // Taken for each round, since the previous job's end is still in the list and would otherwise
    // satisfy the wait at once.
    const size_t before = control.events().events.size();
    ASSERT_EQ(encode(control, in, path("out" + std::to_string(level) + ".mp3")).hr, S_OK);
    ASSERT_TRUE(waitForEnd(control, before)) << control.events().describe(before);
    // The control runs inside this process, so the class to look at is the test's own. It still
    // holds after the job has ended.
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), priorityClass);
  }
}

TEST_F(OcxEncode, PauseHoldsTheJobResumeGoesOnCancelEndsItWith112) {
  Control control;
  const std::string in = wav("in.wav", kLongSeconds);
  ASSERT_EQ(encode(control, in, path("out.mp3")).hr, S_OK);
  // Waits for proof that the job is encoding, so that the pause meets a running job.
  ASSERT_TRUE(pumpUntil([&] { return hasNewProgress(control, 0); }));
  ASSERT_EQ(control.call(L"MP3EncodePause").hr, S_OK);
  pumpFor(300);  // a tick may still report the chunk that was being encoded
  // Counted only after the settling time, so that a late report does not look like progress during
  // the pause.
  const size_t paused = control.events().events.size();
  pumpFor(1500);  // six ticks
  EXPECT_EQ(control.events().events.size(), paused) << "a paused job makes no progress:\n"
                                                    << control.events().describe(paused);

  // A second request while the job runs is refused at once, the job untouched.
  ASSERT_EQ(encode(control, in, path("other.mp3")).hr, S_OK);
  // Exactly one event, and no messages were run: the refusal is raised inside the call.
  ASSERT_EQ(control.events().events.size(), paused + 1);
  EXPECT_EQ(control.events().events.back().describe(),
            "ErrorCode 9 \"Already executing , wait for the end or call the cancel function\"");

  ASSERT_EQ(control.call(L"MP3EncodeResume").hr, S_OK);
  // Taken after the refusal's ErrorCode, so the wait below looks only at what follows the resume.
  const size_t resumed = control.events().events.size();
  ASSERT_TRUE(pumpUntil([&] { return hasNewProgress(control, resumed); }));
  EXPECT_EQ(control.events().events.back().id, 3) << "the job goes on";

  // No messages run between this count and the cancel, so no tick can add an event in between.
  const size_t cancelled = control.events().events.size();
  ASSERT_EQ(control.call(L"MP3EncodeCancel").hr, S_OK);
  EXPECT_EQ(control.events().events.size(), cancelled) << "the end comes with the next tick";
  ASSERT_TRUE(waitForEnd(control, cancelled));
  const std::vector<Event> end = endOf(control.events().events, cancelled);
  ASSERT_EQ(end.size(), 3u) << control.events().describe(cancelled);
  EXPECT_EQ(end[0].describe(), "ErrorCode 112 \"User abort\"");
  EXPECT_EQ(end[1].describe(), "Finished");
  // A cancelled job also closes with Progress 100. Only the ErrorCode before it tells success from
  // an abort.
  EXPECT_EQ(end[2].describe(), "Progress 100");
  // The refused request did not create its output file.
  EXPECT_FALSE(PathFileExistsA(path("other.mp3").c_str()));
}

TEST_F(OcxEncode, TwoControlsRunIndependentJobs) {
  const std::string in = wav("in.wav", 20);
  Control first, second;
  // The two jobs ask for different modes, so that settings leaking from one to the other would
  // show in the files.
  ASSERT_EQ(encode(first, in, path("first.mp3"), "mono").hr, S_OK);
  // The second control's engine copy is its own: not busy with the first's job.
  ASSERT_EQ(encode(second, in, path("second.mp3"), "joint").hr, S_OK);
  // A shared engine would have refused this job with ErrorCode 9 by now.
  EXPECT_TRUE(second.events().events.empty()) << second.events().describe();
  // The message loop belongs to the thread, so waiting for the first job also delivers the second
  // one's events.
  ASSERT_TRUE(waitForEnd(first));
  ASSERT_TRUE(waitForEnd(second));
  expectSuccessfulEnd(endOf(first.events().events));
  expectSuccessfulEnd(endOf(second.events().events));
  const test::Mp3Probe mono = test::probeMp3(temp_.file("first.mp3"));
  const test::Mp3Probe joint = test::probeMp3(temp_.file("second.mp3"));
  ASSERT_TRUE(mono.decoded && joint.decoded);
  // The mono file must hold mono frames alone. For the joint file it is enough that joint stereo
  // occurs among its modes.
  EXPECT_EQ(mono.modes, std::set<test::FrameMode>{test::FrameMode::Mono});
  EXPECT_TRUE(joint.modes.count(test::FrameMode::JointStereo)) << "each job kept its own settings";
  // Both copies are still loaded after their jobs have ended, because both controls are alive.
  EXPECT_EQ(loadedEngineCopies(), 2);
}

// What an encode left behind after it was stopped: nothing, or an MP3 that
// decodes.
void expectNothingOrDecodable(const std::string& posixPath) {
  if (GetFileAttributesA(posixPath.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  const test::Mp3Probe probe = test::probeMp3(posixPath);
  // A file without a single frame counts as nothing left behind.
  EXPECT_TRUE(probe.decoded || probe.frames == 0) << probe.error;
}

TEST_F(OcxEncode, ReleasedDuringAJobItCancelsUnloadsAndRaisesNothingMore) {
  EventRecorder* recorder = nullptr;
  {
    Control control;
    recorder = &control.events();
    // The test's own reference keeps the recorder usable after the Control is gone; it is given
    // back after the block.
    recorder->AddRef();
    ASSERT_EQ(encode(control, wav("in.wav", kLongSeconds), path("out.mp3")).hr, S_OK);
    ASSERT_TRUE(pumpUntil([&] { return hasNewProgress(control, 0); }));
    // These two counts show that there is something to unload, which gives the zeros after the
    // release their meaning.
    ASSERT_EQ(loadedEngineCopies(), 1);
    ASSERT_EQ(pollTimerWindows(), 1);
    const size_t before = recorder->events.size();
    control.release();  // the last reference: returns once the job has stopped
    EXPECT_EQ(loadedEngineCopies(), 0) << "the engine copy is unloaded";
    EXPECT_EQ(pollTimerWindows(), 0) << "the timer's window is gone with the control";
    // Gives any message still queued the chance to arrive and be recorded.
    pumpFor(1000);
    EXPECT_EQ(recorder->events.size(), before) << recorder->describe(before);
  }
  recorder->Release();
  expectNothingOrDecodable(path("out.mp3"));
}

TEST_F(OcxEncode, ReleasedFromItsOwnEventHandlerItRaisesNothingMore) {
  Control control;
  EventRecorder& recorder = control.events();
  ASSERT_EQ(encode(control, wav("in.wav", kLongSeconds), path("out.mp3")).hr, S_OK);
  // The handler of the first Progress lets go of the last reference.
  recorder.onEvent = [&](const Event& e) {
    // The release happens while the control is still inside the tick that raised this event, so it
    // has to survive returning from its own handler.
    if (e.id == 3) control.release();
  };
  ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
  // The handler has returned by now, so the release is done and the count must not change any
  // more.
  const size_t seen = recorder.events.size();
  pumpFor(1000);
  EXPECT_EQ(recorder.events.size(), seen) << recorder.describe();
  // Letting go from inside an event frees the engine copy and the timer window just as a release
  // from outside does.
  EXPECT_EQ(loadedEngineCopies(), 0);
  EXPECT_EQ(pollTimerWindows(), 0);
}

}  // namespace
}  // namespace vek::ocxtest
