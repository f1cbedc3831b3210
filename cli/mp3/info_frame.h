// The info frame that stands first in an MP3 stream from libmp3lame (a
// "Xing" tag for variable bit rate, "Info" for constant): frame and byte
// counts, a seek table, the encoder's delay and padding, and two CRCs.
//
// vek builds it when it joins the streams of several jobs and in front of a
// constant bit rate output (docs/split-encode.md says why). The fields and
// their arithmetic are libmp3lame's own, so a decoder reads them as it reads
// libmp3lame's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/mp3/mp3_frames.h"

namespace vek::cli {

// CRC-16 as the info frame uses it (polynomial 0x8005, reflected, from 0).
uint16_t crc16(std::span<const uint8_t> bytes, uint16_t crc = 0);

// What the info frame says about the audio frames that follow it, gathered
// frame by frame while they are written.
class StreamTally {
 public:
  StreamTally();
  void add(std::span<const uint8_t> frame, int bitrateKbps);
  uint32_t frames() const { return frames_; }
  uint64_t bytes() const { return bytes_; }
  uint16_t musicCrc() const { return musicCrc_; }
  // The 100-entry seek table: entry i is the share (0 to 255) of the sum of
  // the frames' bit rates reached at i per cent of the frames.
  std::array<uint8_t, 100> seekTable() const;

 private:
  // libmp3lame keeps a bag of 400 running sums, taken every `want_` frames;
  // when full, every second one is dropped and `want_` doubles.
  std::vector<int32_t> bag_;
  int32_t sum_ = 0;
  int32_t seen_ = 0;
  int32_t want_ = 1;
  int32_t pos_ = 0;
  uint32_t frames_ = 0;
  uint64_t bytes_ = 0;
  uint16_t musicCrc_ = 0;
};

struct DelayPadding {
  int delay = 0;    // samples before the input's first one
  int padding = 0;  // samples after its last one
};

// The delay and padding recorded in an info frame, when it has them.
std::optional<DelayPadding> readDelayPadding(std::span<const uint8_t> infoFrame);

// A copy of `firstFrame` (a job's own "Xing" frame) that describes the
// stream of `tally` with the given padding: frame and byte counts, seek
// table, padding, music length, music CRC and the frame's own CRC. nullopt
// when the frame is not such a frame.
std::optional<std::vector<uint8_t>> rebuildInfoFrame(std::span<const uint8_t> firstFrame, const StreamTally& tally,
                                                     int padding);

// libmp3lame's encoder delay: the samples its stream holds before the
// input's first one.
inline constexpr int kEncoderDelay = 576;

// A new "Info" frame for a constant bit rate stream whose first audio frame
// has the header `audio`: the smallest frame of the stream's shape, at the
// stream's bit rate or the next one up, that holds the tag. The encoder
// name is that of libmp3lame 3.100, which wrote the frames; decoders look
// for that name before they read the delay and padding.
std::optional<std::vector<uint8_t>> buildInfoFrame(std::span<const uint8_t> audioHeader, const StreamTally& tally,
                                                   DelayPadding gap);

}  // namespace vek::cli
