// Sample-rate conversion on libsoxr at its very high quality setting, for
// sources at a rate the engine does not take. Interleaved 32-bit floats in
// and out, fed block by block, so memory stays flat in the input's length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vek::cli {

class Resampler {
 public:
  Resampler(double inRate, double outRate, unsigned channels);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Empty, or why libsoxr could not be set up.
  const std::string& error() const { return error_; }

  // Resamples `frames` frames from `in` and replaces `out` with what is
  // ready. With frames == 0 (and `in` null) flushes what the filter still
  // holds; call it once at the end. Returns the empty text or libsoxr's
  // reason.
  std::string process(const float* in, std::size_t frames, std::vector<float>& out);

 private:
  struct State;
  State* state_ = nullptr;
  unsigned channels_;
  double ratio_;
  std::string error_;
};

}  // namespace vek::cli
