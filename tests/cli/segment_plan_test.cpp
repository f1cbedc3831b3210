// The cut of one input into segments: shares that tile the stream, warm-ups
// that start on the padding period, the short closing segment, the frames a
// stopped segment must hold, and when not to cut at all.
#include "cli/split/segment_plan.h"

#include <gtest/gtest.h>

namespace vek::cli {
namespace {

TEST(SegmentPlan, PaddingPeriodFollowsTheRemainderOfTheFrameSize) {
  EXPECT_EQ(paddingPeriod(1, 128, 44100), 49u);  // 18,432,000 mod 44,100 = 42,300; gcd 900
  EXPECT_EQ(paddingPeriod(1, 320, 44100), 49u);
  EXPECT_EQ(paddingPeriod(1, 32, 44100), 49u);
  EXPECT_EQ(paddingPeriod(1, 128, 48000), 1u);  // frames of whole bytes: no padding
  EXPECT_EQ(paddingPeriod(1, 128, 32000), 1u);
  EXPECT_EQ(paddingPeriod(2, 64, 22050), 49u);
  EXPECT_EQ(paddingPeriod(25, 64, 11025), 49u);
  EXPECT_EQ(paddingPeriod(25, 32, 8000), 1u);
  EXPECT_EQ(predictShape(44100, 128, true).paddingPeriod, 1u);  // VBR frames carry no padding
}

TEST(SegmentPlan, PredictedShapeKeepsTheRateAndCapsTheBitRate) {
  EXPECT_EQ(predictShape(44100, 320, false).bitrateKbps, 320);
  EXPECT_EQ(predictShape(22050, 320, false).bitrateKbps, 160);
  EXPECT_EQ(predictShape(8000, 128, false).bitrateKbps, 64);
  EXPECT_EQ(predictShape(16000, 128, false).frameSamples, 576u);
  EXPECT_EQ(predictShape(32000, 128, false).frameSamples, 1152u);
  EXPECT_EQ(predictShape(44100, 128, false).warmUpFrames(), 128u);
  EXPECT_EQ(predictShape(11025, 128, false).warmUpFrames(), 256u);
}

TEST(SegmentPlan, SharesTileTheStreamAndWarmUpsStartOnThePaddingPeriod) {
  const StreamShape shape = predictShape(44100, 128, false);
  const uint64_t samples = 44100ull * 600 + 777;  // ten minutes and a bit
  const auto plan = planSegments(samples, shape, 15, 44100 * 10);
  ASSERT_EQ(plan.size(), 16u);  // 15 and the closing one
  EXPECT_EQ(plan[0].firstFrame, 0u);
  EXPECT_EQ(plan[0].shareBegin, 0u);
  for (size_t i = 0; i < plan.size(); ++i) {
    const Segment& s = plan[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.firstFrame % shape.paddingPeriod, 0u);
    EXPECT_EQ(s.sampleBegin, s.firstFrame * shape.frameSamples);
    if (i > 0) {
      EXPECT_EQ(plan[i - 1].shareEnd, s.shareBegin);
      EXPECT_GE(s.shareBegin - s.firstFrame, shape.warmUpFrames());
      EXPECT_LT(s.shareBegin - s.firstFrame, shape.warmUpFrames() + shape.paddingPeriod);
    }
    if (s.last) {
      EXPECT_EQ(s.sampleEnd, samples);
    } else {
      EXPECT_EQ(s.sampleEnd, (s.shareEnd + kTailFrames + kCutLeadFrames) * shape.frameSamples);
    }
  }
  EXPECT_TRUE(plan.back().last);
}

TEST(SegmentPlan, EvenSharesThenAShortClosingSegment) {
  const StreamShape shape = predictShape(44100, 128, false);
  const uint64_t samples = 44100ull * 600;
  const uint64_t inputFrames = samples / shape.frameSamples;
  const auto plan = planSegments(samples, shape, 15, 44100 * 10);
  ASSERT_EQ(plan.size(), 16u);
  const uint64_t closing = inputFrames - plan.back().shareBegin;
  EXPECT_EQ(closing, static_cast<uint64_t>(kClosingShareSeconds * 44100 / 1152));
  for (size_t i = 0; i + 1 < plan.size(); ++i) {
    const double share = static_cast<double>(plan[i].shareEnd - plan[i].shareBegin);
    EXPECT_NEAR(share, static_cast<double>(inputFrames - closing) / 15.0, 1.0) << i;
    // The stopped segment's file must hold its share and the seam check's
    // frames after it, counted from its first frame.
    EXPECT_EQ(plan[i].firstFrame + plan[i].framesNeeded(), plan[i].shareEnd + kTailFrames - 1) << i;
  }
  EXPECT_EQ(plan.back().framesNeeded(), 0u);  // runs to its end
  // With shares this short (153 frames in 8 shares of 19), the closing one
  // takes a quarter of a share: 4 frames.
  const auto tight = planSegments(44100 * 4, shape, 8, 44100 / 2);
  ASSERT_EQ(tight.size(), 9u);
  EXPECT_EQ(tight.back().shareBegin, 153u - 4u);
}

TEST(SegmentPlan, ShortInputsAndOneJobAreNotCut) {
  const StreamShape shape = predictShape(44100, 128, false);
  EXPECT_EQ(planSegments(44100 * 19, shape, 15, 44100 * 10).size(), 1u);  // under two shares
  EXPECT_EQ(planSegments(44100 * 20, shape, 15, 44100 * 10).size(), 3u);  // two and the closing one
  EXPECT_EQ(planSegments(44100 * 600, shape, 1, 44100 * 10).size(), 1u);
  EXPECT_EQ(planSegments(0, shape, 15, 44100 * 10).size(), 0u);
  // Near the start a warm-up cannot reach back further than the first frame.
  const auto plan = planSegments(44100 * 4, shape, 8, 44100 / 2);
  ASSERT_EQ(plan.size(), 9u);
  EXPECT_EQ(plan[1].firstFrame, 0u);
}

}  // namespace
}  // namespace vek::cli
