// See resample.h.
#include "cli/input/resample.h"

#include <soxr.h>

#include <algorithm>

namespace vek::cli {

struct Resampler::State {
  soxr_t soxr = nullptr;
};

Resampler::Resampler(double inRate, double outRate, unsigned channels, std::size_t chunkFrames)
    : state_(new State), channels_(channels), chunkFrames_(std::max<std::size_t>(chunkFrames, 1)) {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  state_->soxr = soxr_create(inRate, outRate, channels, &error, &io, &quality, nullptr);
  if (error) error_ = error;
  chunk_.resize(chunkFrames_ * channels_);
}

Resampler::~Resampler() {
  if (state_->soxr) soxr_delete(state_->soxr);
  delete state_;
}

std::string Resampler::process(const float* in, std::size_t frames, const Sink& sink) {
  if (!state_->soxr) return error_;
  // libsoxr takes no more input than the chunk has room for the output of,
  // so what it holds stays within a chunk's worth; a flush loops until the
  // filter is empty.
  for (;;) {
    std::size_t used = 0, made = 0;
    soxr_error_t error = soxr_process(state_->soxr, in, frames, &used, chunk_.data(), chunkFrames_, &made);
    if (error) return error;
    if (made > 0 && !sink(chunk_.data(), made)) return {};
    if (!in) {
      if (made == 0) break;  // the flush is over
      continue;
    }
    in += used * channels_;
    frames -= used;
    // Done when the input is taken and the output was not cut short.
    if (frames == 0 && made < chunkFrames_) break;
    if (used == 0 && made == 0) break;
  }
  return {};
}

}  // namespace vek::cli
