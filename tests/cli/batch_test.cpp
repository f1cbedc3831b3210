// The batch scheduler, driven by hand the way the main loop drives it.
#include "cli/app/batch.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace vek::cli {
namespace {

// The input's folder is dropped and only the last extension is replaced, in either case of
// letters: "d.e.wav" keeps its "d.e", and "c", which has none, simply gains ".mp3".
TEST(BatchOutputs, NameInTheFolder) {
  auto r = batchOutputs({"a.wav", "/x/y/b.WAV", "c", "d.e.wav"}, "out");
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r));
  EXPECT_EQ(std::get<std::vector<std::string>>(r),
            (std::vector<std::string>{"out/a.mp3", "out/b.mp3", "out/c.mp3", "out/d.e.mp3"}));
}

TEST(BatchOutputs, TwoInputsForOneOutputAreRefused) {
  auto r = batchOutputs({"one/song.wav", "x.wav", "two/song.wav"}, "out");
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  const std::string& m = std::get<std::string>(r);
  EXPECT_NE(m.find("one/song.wav"), std::string::npos) << m;
  EXPECT_NE(m.find("two/song.wav"), std::string::npos) << m;
  EXPECT_NE(m.find("out/song.mp3"), std::string::npos) << m;
  // Nothing follows the slash, so there is no name to build an output from; this too is answered
  // with a text instead of a list.
  EXPECT_TRUE(std::holds_alternative<std::string>(batchOutputs({"dir/"}, "out")));
}

TEST(BatchOutputs, BesideTheInputOrUnderItsSubfolder) {
  struct Case {
    std::vector<std::string> inputs;
    std::string dir;
    std::vector<std::string> subfolders;
    std::vector<std::string> outputs;
  };
  // An empty dir means beside the input. The subfolders run parallel to the inputs, one for each,
  // or are left out altogether.
  const Case cases[] = {
      {{"a.wav", "x/y/b.flac"}, "", {}, {"a.mp3", "x/y/b.mp3"}},
      {{"m/a.wav", "m/p/q/b.wav", "c.wav"}, "out", {"", "p/q", ""}, {"out/a.mp3", "out/p/q/b.mp3", "out/c.mp3"}},
      // The subfolder is for -o: beside the input, the input's own folder.
      {{"m/p/b.wav"}, "", {"p"}, {"m/p/b.mp3"}},
  };
  for (const Case& c : cases) {
    auto r = batchOutputs(c.inputs, c.dir, c.subfolders);
    // The streamed std::get runs only when the assertion fails; on success the variant holds the
    // list, and asking it for the text would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<std::vector<std::string>>(r), c.outputs);
  }
  // One name in two subfolders is two files; in one subfolder, refused.
  EXPECT_TRUE(
      std::holds_alternative<std::vector<std::string>>(batchOutputs({"m/p/s.wav", "m/q/s.wav"}, "o", {"p", "q"})));
  // Both inputs map to o/p/s.mp3 although their own folders differ: the clash is judged by output
  // path.
  EXPECT_TRUE(std::holds_alternative<std::string>(batchOutputs({"m/p/s.wav", "n/p/s.wav"}, "o", {"p", "p"})));
}

// Jobs that end when the test says so, recording how many ran at once.
struct FakeJobs {
  std::deque<std::size_t> running;
  std::vector<std::size_t> started;
  std::size_t peak = 0;
  // Must be set before scheduled() is called, since begin() already starts the first jobs.
  std::function<bool(std::size_t)> failsAtOnce = [](std::size_t) { return false; };
  BatchScheduler* scheduler = nullptr;

  void start(std::size_t i) {
    started.push_back(i);
    if (failsAtOnce(i)) {
      // Reports back while the scheduler is still inside its start callback, so finished() has to
      // cope with being re-entered. Such a job never enters running and does not count towards
      // peak.
      scheduler->finished(i, {5, "The input file or path is invalid"});
      return;
    }
    running.push_back(i);
    peak = std::max(peak, running.size());
  }
  // Needs a running job: front() of an empty deque is undefined. The job is taken out before it is
  // reported, because finished() may start the next one at once, and peak would then count both.
  void endOldest(int32_t code = 0) {
    std::size_t i = running.front();
    running.pop_front();
    scheduler->finished(i, {code, code == 0 ? "No error " : "failed"});
  }
};

// A scheduler whose jobs are `jobs`.
std::unique_ptr<BatchScheduler> scheduled(FakeJobs& jobs, std::size_t count, std::size_t parallel) {
  auto s = std::make_unique<BatchScheduler>(count, parallel, [&jobs](std::size_t i) { jobs.start(i); });
  // Set before begin(), as a job that fails at once calls back through this pointer from inside
  // it. The callback holds jobs by reference, so the FakeJobs must outlive the scheduler; the
  // tests declare it first.
  jobs.scheduler = s.get();
  s->begin();
  return s;
}

TEST(BatchScheduler, RunsNAtATimeInOrder) {
  FakeJobs jobs;
  auto sp = scheduled(jobs, 8, 3);
  BatchScheduler& s = *sp;
  EXPECT_EQ(jobs.running.size(), 3u);
  while (!jobs.running.empty()) jobs.endOldest();
  EXPECT_TRUE(s.done());
  EXPECT_EQ(jobs.peak, 3u);
  EXPECT_EQ(jobs.started, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(s.succeeded(), 8u);
  EXPECT_EQ(s.failed(), 0u);
}

TEST(BatchScheduler, MoreSlotsThanFiles) {
  FakeJobs jobs;
  auto sp = scheduled(jobs, 2, 8);
  BatchScheduler& s = *sp;
  EXPECT_EQ(jobs.running.size(), 2u);
  jobs.endOldest();
  // Jobs end in the order they started, so this is job 1, and its nonzero code makes it the failed
  // one.
  jobs.endOldest(102);
  EXPECT_TRUE(s.done());
  EXPECT_EQ(s.failed(), 1u);
  EXPECT_EQ(s.outcome(1)->code, 102);
}

TEST(BatchScheduler, JobsThatEndInsideTheirStartDoNotNest) {
  FakeJobs jobs;
  jobs.failsAtOnce = [](std::size_t i) { return i % 2 == 0; };
  auto sp = scheduled(jobs, 6, 2);
  BatchScheduler& s = *sp;
  // 0 fails at once, 1 runs, 2 fails at once, 3 runs: two running.
  EXPECT_EQ(jobs.running, (std::deque<std::size_t>{1, 3}));
  while (!jobs.running.empty()) jobs.endOldest();
  // When 1 ends, 4 takes its slot and fails at once, which lets 5 start. So 0, 2 and 4 fail and 1,
  // 3 and 5 succeed.
  EXPECT_TRUE(s.done());
  EXPECT_EQ(s.succeeded(), 3u);
  EXPECT_EQ(s.failed(), 3u);
  EXPECT_EQ(s.outcome(4)->code, 5);
  EXPECT_EQ(jobs.peak, 2u);
}

TEST(BatchScheduler, StopStartingLetsTheRunningOnesEnd) {
  FakeJobs jobs;
  auto sp = scheduled(jobs, 5, 2);
  BatchScheduler& s = *sp;
  // Jobs 0 and 1 are running by now, so the batch is done only once both have ended, and 2, 3 and
  // 4 stay unstarted.
  s.stopStarting();
  EXPECT_FALSE(s.done());
  jobs.endOldest(112);
  jobs.endOldest(112);
  EXPECT_TRUE(s.done());
  EXPECT_EQ(jobs.started.size(), 2u);
  EXPECT_EQ(s.notStarted(), 3u);
  EXPECT_EQ(batchSummary(s, 5, 75), "5 files: 0 encoded, 2 failed, 3 not started in 1:15");
}

TEST(BatchScheduler, ASecondEndOfOneJobIsIgnored) {
  FakeJobs jobs;
  auto sp = scheduled(jobs, 3, 1);
  BatchScheduler& s = *sp;
  // Reported directly, not through endOldest(), so jobs.running still lists job 0 and the
  // scheduler's own count is checked instead. The first report starts job 1; if the second counted
  // as well, job 2 would start beside it despite the limit of one.
  s.finished(0, {0, "No error "});
  s.finished(0, {0, "No error "});
  EXPECT_EQ(s.running(), 1u);
  EXPECT_EQ(jobs.started.size(), 2u);
}

TEST(BatchScheduler, Summary) {
  FakeJobs jobs;
  auto sp = scheduled(jobs, 1, 1);
  BatchScheduler& s = *sp;
  jobs.endOldest();
  // One file takes the singular, the part of a second is dropped (3.5 gives 0:03), and the part
  // about files not started is left out when there are none.
  EXPECT_EQ(batchSummary(s, 1, 3.5), "1 file: 1 encoded, 0 failed in 0:03");
}

}  // namespace
}  // namespace vek::cli
