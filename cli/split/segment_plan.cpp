// See segment_plan.h.
#include "cli/split/segment_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vek::cli {

// A frame of 1152 samples holds two granules, so 256 granules are 128 frames; a frame of 576 holds
// one, so they are 256 frames.
uint32_t StreamShape::warmUpFrames() const { return frameSamples == 1152 ? kWarmUpGranules / 2 : kWarmUpGranules; }

uint32_t paddingPeriod(int version, int bitrateKbps, uint32_t sampleRate) {
  if (bitrateKbps == 0 || sampleRate == 0) return 1;
  const uint64_t numerator = (version == 1 ? 144000ull : 72000ull) * static_cast<uint64_t>(bitrateKbps);
  // The remainder is the fraction of a byte each frame falls short by, which padding makes up. 128
  // kbit/s at 44100 Hz leaves 42300, whose gcd with 44100 is 900, so the pattern repeats every 49
  // frames; at 48000 Hz nothing is left over.
  const uint64_t remainder = numerator % sampleRate;
  if (remainder == 0) return 1;
  return static_cast<uint32_t>(sampleRate / std::gcd(remainder, static_cast<uint64_t>(sampleRate)));
}

StreamShape predictShape(uint32_t sampleRate, int bitrateKbps, bool vbr) {
  StreamShape s;
  s.sampleRate = sampleRate;
  s.version = sampleRate >= 32000 ? 1 : sampleRate >= 16000 ? 2 : 25;
  s.frameSamples = s.version == 1 ? 1152 : 576;
  if (!vbr) {
    const int highest = s.version == 1 ? 320 : s.version == 2 ? 160 : 64;
    s.bitrateKbps = std::min(bitrateKbps, highest);
    s.paddingPeriod = paddingPeriod(s.version, s.bitrateKbps, sampleRate);
  }
  return s;
}

// Counted from firstFrame, so the warm-up is included: a share ending at 2000 with first frame 833
// needs 2000 + 4 - 1 - 833 = 1170 frames.
uint64_t Segment::framesNeeded() const {
  // The seam check keeps the frames up to kTailFrames - 2 after the share.
  return last ? 0 : shareEnd + kTailFrames - 1 - firstFrame;
}

namespace {

Segment segmentFor(uint64_t shareBegin, uint64_t shareEnd, bool last, uint64_t sampleFrames, const StreamShape& shape) {
  Segment s;
  s.shareBegin = shareBegin;
  s.last = last;
  s.shareEnd = last ? 0 : shareEnd;
  const uint64_t warm = std::min<uint64_t>(s.shareBegin, shape.warmUpFrames());
  // Rounding down can only lengthen the warm-up. With a share from 1000, a warm-up of 128 and a
  // period of 49, 872 becomes 833. The min above keeps the subtraction from going below zero.
  s.firstFrame = (s.shareBegin - warm) / shape.paddingPeriod * shape.paddingPeriod;
  s.sampleBegin = s.firstFrame * shape.frameSamples;
  s.sampleEnd =
      last ? sampleFrames : std::min(sampleFrames, (shareEnd + kTailFrames + kCutLeadFrames) * shape.frameSamples);
  return s;
}

}  // namespace

std::vector<Segment> planSegments(uint64_t sampleFrames, const StreamShape& shape, unsigned jobs,
                                  uint64_t minShareSamples) {
  std::vector<Segment> plan;
  const uint64_t inputFrames = sampleFrames / shape.frameSamples;
  // A minimum of 0 means no limit by length, and must not reach the division.
  const uint64_t byLength = minShareSamples == 0 ? jobs : sampleFrames / minShareSamples;
  // Room for the closing segment's frame too.
  const uint64_t count = std::min<uint64_t>({jobs, byLength, inputFrames > 0 ? inputFrames - 1 : 0});
  if (count <= 1) {
    if (sampleFrames > 0) plan.push_back(Segment{0, 0, 0, 0, sampleFrames, true});
    return plan;
  }
  // The closing share is at most a quarter of this, but at least one frame, which also keeps
  // clamp's bounds in order.
  const double even = static_cast<double>(inputFrames) / static_cast<double>(count);
  const auto closing =
      std::clamp<uint64_t>(static_cast<uint64_t>(kClosingShareSeconds * shape.sampleRate / shape.frameSamples), 1,
                           std::max<uint64_t>(1, static_cast<uint64_t>(even / 4)));
  const uint64_t cut = inputFrames - closing;
  for (uint64_t i = 0; i < count; ++i) {
    // Multiplying before dividing makes each end equal the next begin: a cut of 1000 in 3 gives
    // 0-333, 333-666 and 666-1000.
    const uint64_t begin = cut * i / count;
    const uint64_t end = cut * (i + 1) / count;
    plan.push_back(segmentFor(begin, end, false, sampleFrames, shape));
  }
  // Runs to sampleFrames, so it also takes the samples after the last whole frame.
  plan.push_back(segmentFor(cut, 0, true, sampleFrames, shape));
  return plan;
}

}  // namespace vek::cli
