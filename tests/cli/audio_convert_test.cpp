// The conversion itself: segments converted side by side give the very bytes
// of one pass through them, whatever the number of threads (the dither of a
// segment depends on its place alone); run under ThreadSanitizer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>

#include "cli/audio_convert.h"
#include "cli/native_wav.h"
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
      {"s24.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1.3}},  // integers, dithered
      {"f32.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 1.3}},     // floats, dithered
      {"six.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 44100, 6, 1.3}},  // mixed to stereo
      {"s16.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 1.3}},  // copied exactly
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

}  // namespace
}  // namespace vek::cli
