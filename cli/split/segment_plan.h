// How `vek encode` cuts one input into segments that several encoders run at
// once, so that their frames, joined, are the frames of one encode. Each
// segment starts kWarmUpGranules granules before its share (the frames vek
// keeps from it) and ends kTailFrames frames after it; for constant bit rate
// its first frame is a multiple of the padding period P, so its padding
// bits are the whole stream's. The measurements behind the warm-up and the
// tail, and why P is what it is: docs/split-encode.md.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vek::cli {

inline constexpr uint32_t kWarmUpGranules = 256;
inline constexpr uint32_t kTailFrames = 4;
// A segment whose encode vek stops once its file holds the frames it needs
// gets this many more frames of input, so that libmp3lame, which writes a
// frame only once it has read some way past it, writes the last frame
// needed before the input ends (it needs about 2).
inline constexpr uint32_t kCutLeadFrames = 3;
// The closing segment, the one encode that runs to the end of the input
// (libmp3lame's flush shapes the last frames), keeps only this much audio:
// it ends early, and its control reports the end on its first timer tick
// (250 ms after the start), while the other segments are still encoding.
inline constexpr double kClosingShareSeconds = 1.0;

// The frames of the stream libmp3lame makes from an input when it keeps the
// input's sample rate.
struct StreamShape {
  uint32_t sampleRate = 0;
  int version = 1;      // 1, 2 or 25 (MPEG-2.5)
  int bitrateKbps = 0;  // the constant rate; 0 for VBR
  uint32_t frameSamples = 1152;
  uint32_t paddingPeriod = 1;  // frames
  uint32_t warmUpFrames() const;
};

// The shape for a sample rate and the job's bit rate setting: MPEG-1 from
// 32 kHz on, MPEG-2 from 16 kHz, MPEG-2.5 below; a constant rate above what
// libmp3lame allows there (160 kbit/s for MPEG-2, 64 for MPEG-2.5) is
// lowered to that, as libmp3lame does. vek checks it against the frames the encoders make.
StreamShape predictShape(uint32_t sampleRate, int bitrateKbps, bool vbr);

// P for a constant bit rate stream; 1 for VBR, whose frames carry no padding.
uint32_t paddingPeriod(int version, int bitrateKbps, uint32_t sampleRate);

struct Segment {
  uint64_t firstFrame = 0;   // the first frame this segment encodes
  uint64_t shareBegin = 0;   // the first frame vek keeps from it
  uint64_t shareEnd = 0;     // one past the last frame kept; the last segment keeps to its end
  uint64_t sampleBegin = 0;  // the input sample frames it encodes
  uint64_t sampleEnd = 0;
  bool last = false;
  // Every segment but the last: the audio frames its file must hold for vek
  // (its share and the frames after it that the seam check compares), after
  // which its encode may stop.
  uint64_t framesNeeded() const;
};

// Cuts `sampleFrames` input sample frames into `jobs` segments of even
// shares, each at least `minShareSamples` long (fewer segments when the
// input is too short for that), and a closing segment that takes the last
// kClosingShareSeconds of them (at most a quarter of a share). One segment
// (or none, for an empty input) means: no point in cutting.
std::vector<Segment> planSegments(uint64_t sampleFrames, const StreamShape& shape, unsigned jobs,
                                  uint64_t minShareSamples);

}  // namespace vek::cli
