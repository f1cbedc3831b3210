// See audio_fixture.h.
#include "tests/cli/audio_fixture.h"

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace vek::test {

// Writes sound files with one steady sine per channel and measures how well such sines survive in
// interleaved 16-bit audio. writeTones takes each channel's frequency from toneFrequency and
// renders block by block. toneLevel and toneSnr both cut the edges off with middle and then
// measure one channel with fit. toneSnr goes on to rebuild the tones from those fits and counts
// whatever the rebuilt signal does not explain as noise.
double toneFrequency(int channel) {
  static const double kHz[] = {440, 660, 550, 110, 770, 880, 990, 1210};
  return kHz[channel % 8];
}

std::string writeTones(const std::string& path, const ToneFile& f) {
  SF_INFO info{};
  info.samplerate = f.rate;
  info.channels = f.channels;
  info.format = f.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle to ask after a failed open, so the library's global error is read with a
  // null one.
  if (!file) return sf_strerror(nullptr);
  const auto frames = static_cast<sf_count_t>(std::llround(f.seconds * f.rate));
  std::vector<float> block(static_cast<std::size_t>(4096 * f.channels));
  for (sf_count_t at = 0; at < frames;) {
    sf_count_t n = std::min<sf_count_t>(4096, frames - at);
    for (sf_count_t i = 0; i < n; ++i) {
      // Time counts from the start of the file, not of the block, so the sine runs on without a
      // phase jump every 4096 frames.
      double t = static_cast<double>(at + i) / f.rate;
      for (int c = 0; c < f.channels; ++c) {
        block[static_cast<std::size_t>(i * f.channels + c)] =
            static_cast<float>(kToneAmplitude * std::sin(2 * std::numbers::pi * toneFrequency(c) * t));
      }
    }
    if (sf_writef_float(file, block.data(), n) != n) {
      std::string why = sf_strerror(file);
      sf_close(file);
      return why;
    }
    at += n;
  }
  return sf_close(file) == 0 ? std::string() : std::string("sf_close failed");
}

namespace {

struct Span {
  std::size_t first, last;  // frames
};

Span middle(const std::vector<int16_t>& pcm, int channels, double rate, double skip) {
  std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
  auto edge = static_cast<std::size_t>(skip * rate);
  // An empty span stands for audio too short to measure, and callers must test for it because fit
  // divides by the span's length. At 44100 Hz a skip of 0.2 s needs more than 17640 frames.
  if (frames <= 2 * edge) return {0, 0};
  return {edge, frames - edge};
}

// The complex amplitude of `hz`: level and phase.
std::complex<double> fit(const std::vector<int16_t>& pcm, int channels, int channel, double rate, double hz,
                         Span span) {
  std::complex<double> sum = 0;
  for (std::size_t f = span.first; f < span.last; ++f) {
    double x = pcm[f * channels + channel] / 32768.0;
    double phase = 2 * std::numbers::pi * hz * static_cast<double>(f) / rate;
    sum += x * std::complex<double>(std::cos(phase), -std::sin(phase));
  }
  // Over many cycles a sine of amplitude A correlates to A * N / 2 in magnitude, so 2 / N gives A
  // back.
  return sum * (2.0 / static_cast<double>(span.last - span.first));
}

}  // namespace

double toneLevel(const std::vector<int16_t>& pcm, int channels, int channel, double rate, double hz,
                 double skipSeconds) {
  Span span = middle(pcm, channels, rate, skipSeconds);
  if (span.last == span.first) return 0;
  return std::abs(fit(pcm, channels, channel, rate, hz, span));
}

double toneSnr(const std::vector<int16_t>& pcm, int channels, int channel, double rate,
               const std::vector<double>& tones, double skipSeconds) {
  Span span = middle(pcm, channels, rate, skipSeconds);
  if (span.last == span.first) return -999;
  std::vector<std::complex<double>> fits;
  for (double hz : tones) fits.push_back(fit(pcm, channels, channel, rate, hz, span));
  double signal = 0, noise = 0;
  for (std::size_t f = span.first; f < span.last; ++f) {
    double model = 0;
    for (std::size_t k = 0; k < tones.size(); ++k) {
      // The phase must count from frame 0, as it does in fit, or the rebuilt tone would be shifted
      // against the audio.
      double phase = 2 * std::numbers::pi * tones[k] * static_cast<double>(f) / rate;
      model += fits[k].real() * std::cos(phase) - fits[k].imag() * std::sin(phase);
    }
    double x = pcm[f * channels + channel] / 32768.0;
    signal += model * model;
    noise += (x - model) * (x - model);
  }
  // The floor keeps a perfect match from dividing by zero.
  return 10 * std::log10(signal / std::max(noise, 1e-12));
}

}  // namespace vek::test
