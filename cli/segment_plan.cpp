// See segment_plan.h.
#include "cli/segment_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vek::cli {

// Cuts a run of samples into segments that can be encoded side by side. predictShape works out the
// frame size, bit rate and padding period to expect, and planSegments deals out shares of whole
// frames on that basis. A segment reaches back before its share for warm-up and, unless it is the
// last, past its end for a tail, so neighbours overlap.
uint32_t StreamShape::warmUpFrames() const { return frameSamples == 1152 ? kWarmUpGranules / 2 : kWarmUpGranules; }

uint32_t paddingPeriod(int version, int bitrateKbps, uint32_t sampleRate) {
  if (bitrateKbps == 0 || sampleRate == 0) return 1;
  const uint64_t numerator = (version == 1 ? 144000ull : 72000ull) * static_cast<uint64_t>(bitrateKbps);
  const uint64_t remainder = numerator % sampleRate;
  if (remainder == 0) return 1;
  // The remainder is the part of a byte each frame leaves over, in units of 1/sampleRate; the
  // pattern repeats once these add up to whole bytes. 128 kbit/s at 44100 Hz: 18432000 leaves
  // 42300, the gcd is 900, so 49 frames.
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

namespace {

// Where share i begins: shares of an even cut plus ((count-1)/2 - i) steps.
uint64_t shareStart(uint64_t inputFrames, uint64_t count, uint64_t i, double step) {
  if (i == count) return inputFrames;
  const double even = static_cast<double>(inputFrames) / static_cast<double>(count);
  const double lead = (static_cast<double>(count) - 1.0) / 2.0;
  // The sum of the first i shares: i × even + step × (i × lead - i(i-1)/2).
  const double before =
      static_cast<double>(i) * even + step * (static_cast<double>(i) * lead - static_cast<double>(i * (i - 1)) / 2.0);
  return std::min(inputFrames, static_cast<uint64_t>(std::llround(before)));
}

}  // namespace

std::vector<Segment> planSegments(uint64_t sampleFrames, const StreamShape& shape, unsigned jobs,
                                  uint64_t minShareSamples, uint64_t staggerSamples) {
  std::vector<Segment> plan;
  const uint64_t inputFrames = sampleFrames / shape.frameSamples;
  const uint64_t byLength = minShareSamples == 0 ? jobs : sampleFrames / minShareSamples;
  const uint64_t count = std::min<uint64_t>({jobs, byLength, inputFrames});
  if (count <= 1) {
    if (sampleFrames > 0) plan.push_back(Segment{0, 0, 0, 0, sampleFrames, true});
    return plan;
  }
  const double even = static_cast<double>(inputFrames) / static_cast<double>(count);
  // Capped so that the last and shortest share keeps about half an even one. 1000 frames in 4
  // shares with a step of 10 start at 0, 265, 520 and 765.
  const double step =
      std::min(static_cast<double>(staggerSamples) / shape.frameSamples, even / static_cast<double>(count - 1));
  for (uint64_t i = 0; i < count; ++i) {
    Segment s;
    s.shareBegin = shareStart(inputFrames, count, i, step);
    s.last = i + 1 == count;
    s.shareEnd = s.last ? 0 : shareStart(inputFrames, count, i + 1, step);
    const uint64_t warm = std::min<uint64_t>(s.shareBegin, shape.warmUpFrames());
    // Rounded down to a whole padding period, so the segment starts where the padding pattern
    // does: with a period of 49, frame 250 becomes 245.
    s.firstFrame = (s.shareBegin - warm) / shape.paddingPeriod * shape.paddingPeriod;
    s.sampleBegin = s.firstFrame * shape.frameSamples;
    s.sampleEnd = s.last ? sampleFrames : std::min(sampleFrames, (s.shareEnd + kTailFrames) * shape.frameSamples);
    plan.push_back(s);
  }
  return plan;
}

}  // namespace vek::cli
