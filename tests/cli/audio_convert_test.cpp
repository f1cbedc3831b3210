// The conversion itself: segments converted side by side give the very bytes
// of one pass through them, whatever the number of threads (the dither of a
// segment depends on its place alone); run under ThreadSanitizer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <random>

#include "cli/input/audio_convert.h"
#include "cli/input/native_wav.h"
#include "cli/input/resample.h"
#include "tests/cli/audio_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

test::Bytes convert(const std::string& source, const std::string& out, ConversionOptions options) {
  SF_INFO info{};
  SNDFILE* f = sf_open(source.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ConversionFailure failure = convertToEngineWav(source, f, info, fd, options);
  EXPECT_FALSE(failure) << failure.reason;
  close(fd);
  sf_close(f);
  EXPECT_TRUE(engineTakesAsIs(out));
  return test::readFile(out);
}

struct Source {
  const char* name;
  test::ToneFile file;
};

TEST(Convert, SegmentsSideBySideGiveTheBytesOfOnePass) {
  test::TempDir dir;
  const Source sources[] = {
      {"s24.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1.3}},    // integers, dithered
      {"f32.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 1.3}},       // floats, dithered
      {"six.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 6, 1.3}},    // mixed to stereo
      {"many.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 12, 1.3}},  // read in shorter blocks
      {"s16.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 1.3}},    // copied exactly
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    std::string path = dir.file(s.name);
    ASSERT_EQ(test::writeTones(path, s.file), "");
    // 5000 frames a segment: a dozen segments and a short last one.
    test::Bytes one = convert(path, dir.file("one.wav"), {5000, 1});
    test::Bytes four = convert(path, dir.file("four.wav"), {5000, 4});
    ASSERT_EQ(one.size(), 44 + static_cast<std::size_t>(std::llround(s.file.seconds * s.file.rate)) * 2 *
                                   static_cast<std::size_t>(std::min(s.file.channels, 2)));
    EXPECT_EQ(one, four);
  }
}

// What the temporary folder must have room for, told before converting: the
// very size for a copy at the same rate, the resampled length rounded up
// (by a frame at most) otherwise.
TEST(Convert, TheSizeToldBeforehandIsTheSizeMade) {
  test::TempDir dir;
  const Source sources[] = {
      {"s24.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1.3}},
      {"six.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 6, 0.9}},
      {"hi.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 192000, 2, 0.6}},
      {"low.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1, 2.1}},
      {"odd.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 7001, 2, 1.3}},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    std::string path = dir.file(s.name);
    ASSERT_EQ(test::writeTones(path, s.file), "");
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    std::optional<uint64_t> told = convertedBytes(info);
    ASSERT_TRUE(told);
    uint64_t made = convert(path, dir.file("out.wav"), {}).size();
    const uint64_t frame = 2 * static_cast<uint64_t>(std::min(s.file.channels, 2));
    if (planConversion(info).resample()) {
      EXPECT_GE(*told, made);
      EXPECT_LE(*told, made + frame);
    } else {
      EXPECT_EQ(*told, made);
    }
  }
}

// The resampler's output comes in chunks of a bounded size whatever the
// ratio, and the samples are the same however small the chunks: the bytes of
// a conversion do not hang on how its memory is bounded.
TEST(Resample, ChunksAreBoundedAndTheSamplesTheSameWhateverTheirSize) {
  std::mt19937 noise(5);
  std::uniform_real_distribution<float> value(-0.5f, 0.5f);
  const struct {
    double in, out;
    unsigned channels;
    std::size_t frames;
  } ratios[] = {{1000, 8000, 2, 30000}, {192000, 48000, 2, 100000}, {1, 8000, 1, 40}, {7001, 8000, 1, 20000}};
  for (const auto& r : ratios) {
    SCOPED_TRACE(std::to_string(r.in) + " Hz to " + std::to_string(r.out) + " Hz");
    std::vector<float> input(r.frames * r.channels);
    for (float& v : input) v = value(noise);
    auto run = [&](std::size_t chunk) {
      Resampler resampler(r.in, r.out, r.channels, chunk);
      EXPECT_EQ(resampler.error(), "");
      std::vector<float> all;
      std::size_t largest = 0;
      auto sink = [&](const float* samples, std::size_t frames) {
        largest = std::max(largest, frames);
        all.insert(all.end(), samples, samples + frames * r.channels);
        return true;
      };
      for (std::size_t at = 0; at < r.frames; at += 8192) {
        std::size_t n = std::min<std::size_t>(8192, r.frames - at);
        EXPECT_EQ(resampler.process(input.data() + at * r.channels, n, sink), "");
      }
      EXPECT_EQ(resampler.process(nullptr, 0, sink), "");
      EXPECT_LE(largest, chunk);
      return all;
    };
    // One chunk larger than the whole output: what a single drain gives.
    std::vector<float> whole = run(static_cast<std::size_t>(r.frames * r.out / r.in) + 100000);
    EXPECT_NEAR(static_cast<double>(whole.size() / r.channels), r.frames * r.out / r.in, 2.0);
    EXPECT_EQ(run(Resampler::kChunkFrames), whole);
    EXPECT_EQ(run(7), whole);
  }
}

// A sink that fails stops the resampling at once.
TEST(Resample, ASinkThatFailsStopsIt) {
  Resampler resampler(1000, 8000, 1, 64);
  std::vector<float> input(4096, 0.25f);
  int calls = 0;
  EXPECT_EQ(resampler.process(input.data(), input.size(),
                              [&](const float*, std::size_t) {
                                ++calls;
                                return false;
                              }),
            "");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vek::cli
