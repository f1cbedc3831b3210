// Requantising audio to 16 bits with TPDF dither: before rounding, each
// sample gets the sum of two independent uniform random values of one step
// each (a triangular density from -1 to +1 step), which turns the rounding
// error into a steady, signal-independent hiss instead of distortion that
// follows the music. The random sequence starts from a fixed seed, so the
// same input always gives the same bytes.
#pragma once

#include <cstdint>

namespace vek::cli {

class TpdfDither {
 public:
  TpdfDither() = default;
  explicit TpdfDither(uint64_t seed) : state_(seed ? seed : 1) {}

  // `sample` on the scale where 1.0 is full scale (what libsndfile reads as
  // normalised floats); values beyond full scale clip.
  int16_t quantize(float sample) {
    float scaled = sample * 32768.0f + (uniform() - uniform());
    // Round half up: floor(x + 0.5).
    float rounded = scaled + 0.5f;
    if (rounded >= 32767.0f) return 32767;
    if (rounded <= -32768.0f) return -32768;
    auto value = static_cast<int32_t>(rounded);
    if (static_cast<float>(value) > rounded) --value;  // the cast truncates toward zero
    return static_cast<int16_t>(value);
  }

  // `sample` a 32-bit integer sample (libsndfile reads every integer format
  // left-justified to 32 bits, so a 16-bit step is 65536): the same dither,
  // in integers, from the two 16-bit halves of one random number.
  int16_t quantize(int32_t sample) {
    uint64_t r = next();
    int64_t noise = static_cast<int64_t>(r & 0xFFFF) - static_cast<int64_t>((r >> 16) & 0xFFFF);
    int64_t value = (static_cast<int64_t>(sample) + noise + 32768) >> 16;  // floor
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
  }

 private:
  // xorshift64*: fast, and plenty for noise that only has to be flat.
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  float uniform() {
    uint64_t bits = next() >> 40;  // 24 bits
    return static_cast<float>(bits) * (1.0f / 16777216.0f);
  }

  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace vek::cli
