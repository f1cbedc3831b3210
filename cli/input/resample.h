// Sample-rate conversion on libsoxr at its very high quality setting, for
// sources at a rate the engine does not take. Interleaved 32-bit floats in
// and out, fed block by block and drained in chunks of a fixed size, so
// memory stays flat in the input's length and in the ratio of the rates
// alike (1 Hz to 8 kHz makes 8000 frames of every frame).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vek::cli {

class Resampler {
 public:
  static constexpr std::size_t kChunkFrames = 8192;

  // `chunkFrames`: the most frames handed on at a time. libsoxr gives the
  // same samples however they are drained.
  Resampler(double inRate, double outRate, unsigned channels, std::size_t chunkFrames = kChunkFrames);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Empty, or why libsoxr could not be set up.
  const std::string& error() const { return error_; }

  // Takes `frames` interleaved frames; false stops the resampling (the
  // sink's own failure, which it keeps).
  using Sink = std::function<bool(const float* samples, std::size_t frames)>;

  // Resamples `frames` frames from `in` and hands what is ready to `sink`,
  // a chunk at a time. With frames == 0 (and `in` null) flushes what the
  // filter still holds; call it once at the end. Returns the empty text
  // (also when the sink stopped it) or libsoxr's reason.
  std::string process(const float* in, std::size_t frames, const Sink& sink);

 private:
  struct State;
  State* state_ = nullptr;
  unsigned channels_;
  std::size_t chunkFrames_;
  std::vector<float> chunk_;
  std::string error_;
};

}  // namespace vek::cli
