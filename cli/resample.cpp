// See resample.h.
#include "cli/resample.h"

#include <soxr.h>

#include <cmath>

namespace vek::cli {

struct Resampler::State {
  soxr_t soxr = nullptr;
};

Resampler::Resampler(double inRate, double outRate, unsigned channels)
    : state_(new State), channels_(channels), ratio_(outRate / inRate) {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  state_->soxr = soxr_create(inRate, outRate, channels, &error, &io, &quality, nullptr);
  if (error) error_ = error;
}

Resampler::~Resampler() {
  if (state_->soxr) soxr_delete(state_->soxr);
  delete state_;
}

std::string Resampler::process(const float* in, std::size_t frames, std::vector<float>& out) {
  if (!state_->soxr) return error_;
  // Room for this block's share plus what the filter held back; a flush
  // loops until the filter is empty.
  std::size_t room = static_cast<std::size_t>(std::ceil(frames * ratio_)) + 4096;
  out.clear();
  std::vector<float> part(room * channels_);
  for (;;) {
    std::size_t used = 0, made = 0;
    soxr_error_t error = soxr_process(state_->soxr, in, frames, &used, part.data(), room, &made);
    if (error) return error;
    out.insert(out.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(made * channels_));
    if (!in) {
      if (made == 0) break;  // the flush is over
      continue;
    }
    in += used * channels_;
    frames -= used;
    // Done when the input is taken and the output was not cut short.
    if (frames == 0 && made < room) break;
    if (used == 0 && made == 0) break;
  }
  return {};
}

}  // namespace vek::cli
