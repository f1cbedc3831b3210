// The progress display, fed with progress events and a made-up clock.
#include "cli/terminal/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vek::cli {
namespace {

// Feeds ProgressRenderer percentages and clock readings in seconds, then compares the text it
// writes to a string stream. A renderer gets its style and an optional audio length, then start,
// updates or pauses, and finish where the end matters. Because the tests supply the time, elapsed
// times and speeds come out exact. The last test checks the elapsed-time formatter on its own.
TEST(Progress, LinesPrintEachTenPercentOnceEvenAcrossJumps) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Lines, out, 100.0);  // 100 s of audio
  p.start(0);
  p.update(5, 1);   // nothing yet
  // Each line's speed uses its own step, not the event's 25%: 10 s of audio over 2 s is 5.0x, 20 s
  // over 2 s is 10.0x.
  p.update(25, 2);  // 10% and 20%
  p.update(25, 2.5);
  p.update(31, 3);    // 30%
  p.finish(true, 4);  // 40% to 100%
  EXPECT_EQ(out.str(),
            " 10%  0:02  5.0x\n"
            " 20%  0:02  10.0x\n"
            " 30%  0:03  10.0x\n"
            " 40%  0:04  10.0x\n"
            " 50%  0:04  12.5x\n"
            " 60%  0:04  15.0x\n"
            " 70%  0:04  17.5x\n"
            " 80%  0:04  20.0x\n"
            " 90%  0:04  22.5x\n"
            "100%  0:04  25.0x\n");
}

TEST(Progress, AFailedJobStopsWhereItWas) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Lines, out, std::nullopt);  // length unknown: no speed
  p.start(10);
  p.update(12, 11);
  // A failed finish must not fill in the remaining steps the way a successful one does.
  p.finish(false, 12);
  EXPECT_EQ(out.str(), " 10%  0:01\n");
}

TEST(Progress, QuietPrintsNothing) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Quiet, out, 60.0);
  p.start(0);
  p.update(50, 1);
  p.setPaused(true, 1);
  p.finish(true, 2);
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, BarRedrawsInPlaceAndEndsTheLine) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Bar, out, 30.0);
  p.start(0);
  p.update(50, 3);
  std::string afterHalf = out.str();
  // Half of the 30 cells are filled, and 15 s of audio in 3 s is 5.0x. The closing escape erases
  // the rest of the line, so a shorter redraw leaves no old characters behind.
  std::string expectedHalf = "\r[" + std::string(15, '#') + std::string(15, '-') + "]  50%  0:03  5.0x\033[K";
  ASSERT_GE(afterHalf.size(), expectedHalf.size());
  EXPECT_EQ(afterHalf.substr(afterHalf.size() - expectedHalf.size()), expectedHalf);
  EXPECT_EQ(afterHalf.find('\n'), std::string::npos);
  p.finish(true, 6);
  std::string done = "\r[" + std::string(30, '#') + "] 100%  0:06  5.0x\033[K\n";
  EXPECT_EQ(out.str().substr(out.str().size() - done.size()), done);
}

TEST(Progress, PausedTimeIsLeftOutOfTheSpeed) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Bar, out, 100.0);
  p.start(0);
  p.update(10, 1);  // 10 s of audio in 1 s: 10x
  p.setPaused(true, 1);
  EXPECT_NE(out.str().rfind("paused (space resumes)"), std::string::npos);
  p.setPaused(false, 61);  // a minute's pause
  // The clock shows 62 s, so elapsed reads 1:02, but the speed leaves out the 60 s pause: 20 s
  // over 2 s is 10.0x.
  p.update(20, 62);        // 20 s of audio in 2 s of encoding
  std::string s = out.str();
  // The stream keeps every redraw, including the paused one, so only the text from the last
  // carriage return is examined.
  std::string last = s.substr(s.rfind('\r'));
  EXPECT_NE(last.find(" 20%  1:02  10.0x"), std::string::npos) << last;
  EXPECT_EQ(last.find("paused"), std::string::npos);
}

TEST(Progress, ABarForAJobRefusedAtOnceLeavesNothing) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Bar, out, 30.0);
  p.start(0);
  p.finish(false, 0.1);
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, UpdatesAfterTheEndAreIgnored) {
  std::ostringstream out;
  ProgressRenderer p(ProgressStyle::Lines, out, 10.0);
  p.start(0);
  p.finish(false, 1);
  p.update(50, 2);
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, ElapsedFormat) {
  EXPECT_EQ(formatElapsed(0), "0:00");
  // Fractions are cut off, not rounded up to 1:00.
  EXPECT_EQ(formatElapsed(59.9), "0:59");
  EXPECT_EQ(formatElapsed(61), "1:01");
  EXPECT_EQ(formatElapsed(3599), "59:59");
  EXPECT_EQ(formatElapsed(3600 + 62), "1:01:02");
  EXPECT_EQ(formatElapsed(-1), "0:00");
}

}  // namespace
}  // namespace vek::cli
