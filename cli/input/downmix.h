// Mixing more than two channels to stereo with the ITU-R BS.775 coefficients:
// left = L + 0.7071 C + 0.7071 Ls, right = R + 0.7071 C + 0.7071 Rs, the
// low-frequency channel left out; then scaled so that the mix of full-scale
// channels cannot clip (for 5.1 by 1 / (1 + 2 x 0.7071)).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vek::cli {

// Where a source channel stands. Unknown stands for a position the mix has
// no rule for; it goes to both sides like a centre channel.
enum class Speaker { Unknown, Left, Right, Center, Lfe, LeftSurround, RightSurround, BackCenter };

struct StereoGains {
  float left = 0;
  float right = 0;
};

// The usual layouts of 3 to 8 channels when the file does not say which
// channel is which: the WAV order (L R C LFE Ls Rs, and the related orders of
// 3, 4, 5, 7 and 8 channels), or the order of Ogg Vorbis and Opus streams
// (L C R Ls Rs LFE, ...). Beyond 8, or for 1 and 2, every channel is Unknown.
std::vector<Speaker> defaultLayout(int channels, bool oggOrder);

// The gain of each source channel on the two outputs, already scaled.
std::vector<StereoGains> bs775Gains(std::span<const Speaker> layout);

// Mixes `frames` interleaved frames of gains.size() channels into
// interleaved stereo at `out` (2 x frames values).
void downmix(const float* in, std::size_t frames, std::span<const StereoGains> gains, float* out);

// "L R C LFE Ls Rs", for messages.
std::string layoutText(std::span<const Speaker> layout);

}  // namespace vek::cli
