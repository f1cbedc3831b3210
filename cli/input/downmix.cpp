// See downmix.h.
#include "cli/input/downmix.h"

#include <algorithm>

namespace vek::cli {

namespace {

constexpr float kMinus3dB = 0.70710678f;

// These gains are unscaled: full-scale channels can add up to more than 1 on a side until
// bs775Gains divides them down.
StereoGains rawGains(Speaker s) {
  switch (s) {
    case Speaker::Left: return {1, 0};
    case Speaker::Right: return {0, 1};
    case Speaker::Center: return {kMinus3dB, kMinus3dB};
    case Speaker::Lfe: return {0, 0};
    case Speaker::LeftSurround: return {kMinus3dB, 0};
    case Speaker::RightSurround: return {0, kMinus3dB};
    // A single surround channel is split over both surround gains.
    case Speaker::BackCenter: return {kMinus3dB * kMinus3dB, kMinus3dB * kMinus3dB};
    case Speaker::Unknown: break;
  }
  return {kMinus3dB, kMinus3dB};
}

}  // namespace

std::vector<Speaker> defaultLayout(int channels, bool oggOrder) {
  using S = Speaker;
  const S L = S::Left, R = S::Right, C = S::Center, F = S::Lfe, Ls = S::LeftSurround, Rs = S::RightSurround,
          Bc = S::BackCenter;
  if (oggOrder) {
    switch (channels) {
      case 3: return {L, C, R};
      case 4: return {L, R, Ls, Rs};
      case 5: return {L, C, R, Ls, Rs};
      case 6: return {L, C, R, Ls, Rs, F};
      case 7: return {L, C, R, Ls, Rs, Bc, F};
      // The mix has one pair of surround positions, so with eight channels both surround pairs map
      // to Ls and Rs and their gains add up.
      case 8: return {L, C, R, Ls, Rs, Ls, Rs, F};
      default: break;
    }
  } else {
    switch (channels) {
      case 3: return {L, R, C};
      case 4: return {L, R, Ls, Rs};
      case 5: return {L, R, C, Ls, Rs};
      case 6: return {L, R, C, F, Ls, Rs};
      case 7: return {L, R, C, F, Bc, Ls, Rs};
      case 8: return {L, R, C, F, Ls, Rs, Ls, Rs};
      default: break;
    }
  }
  // A negative count is raised to 0 first, since the cast to size_t would turn it into a huge
  // length.
  return std::vector<Speaker>(static_cast<std::size_t>(std::max(channels, 0)), S::Unknown);
}

std::vector<StereoGains> bs775Gains(std::span<const Speaker> layout) {
  std::vector<StereoGains> gains;
  float sumLeft = 0, sumRight = 0;
  for (Speaker s : layout) {
    gains.push_back(rawGains(s));
    sumLeft += gains.back().left;
    sumRight += gains.back().right;
  }
  // No gain is negative, so a side's sum is its largest output for samples within -1 to 1. For L R
  // C LFE Ls Rs each sum is 1 + 0.7071 + 0.7071 = 2.4142, so L drops to 0.4142 and C to 0.2929.
  // One divisor for both sides keeps their balance.
  float peak = std::max(sumLeft, sumRight);
  // Quieter sums are not raised, and a sum of 0 (no channels, or LFE alone) never becomes a
  // divisor.
  if (peak > 1) {
    for (StereoGains& g : gains) {
      g.left /= peak;
      g.right /= peak;
    }
  }
  return gains;
}

// The gains must be in the interleaving order of the channels, as gains.size() is also the stride
// through `in`.
void downmix(const float* in, std::size_t frames, std::span<const StereoGains> gains, float* out) {
  const std::size_t channels = gains.size();
  for (std::size_t f = 0; f < frames; ++f) {
    float left = 0, right = 0;
    const float* frame = in + f * channels;
    for (std::size_t c = 0; c < channels; ++c) {
      left += frame[c] * gains[c].left;
      right += frame[c] * gains[c].right;
    }
    out[2 * f] = left;
    out[2 * f + 1] = right;
  }
}

std::string layoutText(std::span<const Speaker> layout) {
  std::string text;
  for (Speaker s : layout) {
    // Indexed by the enum's value, so the names must stay in the order Speaker declares them.
    static const char* const kNames[] = {"?", "L", "R", "C", "LFE", "Ls", "Rs", "Cs"};
    if (!text.empty()) text += ' ';
    text += kNames[static_cast<int>(s)];
  }
  return text;
}

}  // namespace vek::cli
