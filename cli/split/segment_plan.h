// How `vek encode` cuts one input into segments that several encoders run at
// once, so that their frames, joined, are the frames of one encode.
//
// Why it works: the job disables the bit reservoir, so every MP3 frame holds
// its own bits, and an encoder's frame k stands for input samples from
// k × (samples per frame) on whatever came before. A segment that starts on
// a frame boundary of the input gives, after a warm-up, the same frames as
// the whole encode gives there. Each segment therefore starts `kWarmUp`
// granules before its share (the frames vek keeps from it) and ends
// `kTail` frames after it.
//
// Warm-up and tail, measured with libmp3lame 3.100 by encoding a segment
// at every padding period (or every 7th frame) of a file and comparing its
// frames with the whole encode's. Tone, white noise and a square wave at
// 44.1 kHz (CBR 128 and 320, VBR 96-256 and 32-320): VBR needs 2 frames of
// warm-up, CBR up to 8, both 1 frame of tail. A tone broken by digital
// silence and a -54 dB stretch, the segment starting in the silence: CBR 320
// needs 89 frames, VBR 32-320 73. What remembers that far back is the
// encoder's hearing-threshold adjustment, which over quiet audio falls by
// about 0.925 per granule toward the quiet level and is the same in both
// encodes only once it has reached it, and the quantizer's starting point,
// taken from the frame before. The warm-up is 256 granules (128 frames at
// MPEG-1 rates, 256 at the lower ones), the measured worst with a margin
// of a third; the tail is 4 frames, the measured 1 with a margin. Vek also
// compares the frames that two neighbouring segments both encode around
// each seam, and encodes the file as one job when they differ (see
// SegmentedEncode).
//
// Padding: a constant bit rate frame carries a padding byte or not after a
// running remainder from the stream's start, which repeats every padding
// period P = sample rate / gcd(bytes-per-frame numerator mod sample rate,
// sample rate) frames (49 at 44.1 kHz and 128 kbit/s). A segment's first
// frame is therefore a multiple of P, so its remainder starts where the
// whole stream's stands.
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
