// The example tune's WAV file, read back by the length probe and byte by
// byte.
#include "cli/input/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

using vek::test::Bytes;

// Joins four bytes lowest first, as WAV stores its numbers: 44 AC 00 00 in hex gives 68 + 172 *
// 256 = 44100. The top byte is cast before its shift because a promoted int would overflow into
// the sign bit. There is no range check, so at + 3 must lie inside b.
uint32_t u32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ExampleWav, HeaderAndLengthForEachFormat) {
  vek::test::TempDir dir;
  const WavFormat formats[] = {{44100, 2}, {22050, 1}, {48000, 2}};
  // The passes share one path, so the 22050 Hz mono file replaces a longer stereo one. Bytes left
  // over from the first pass would break the size check.
  for (WavFormat f : formats) {
    std::string path = dir.file("tune.wav");
    ASSERT_EQ(writeExampleWav(path, 1.5, f), "");
    Bytes b = vek::test::readFile(path);
    uint32_t frames = static_cast<uint32_t>(std::lround(1.5 * f.sampleRate));
    // Fatal on purpose, because the checks below index fixed header offsets. For 44100 Hz stereo
    // this is 44 + 66150 * 2 * 2 = 264644 bytes.
    ASSERT_EQ(b.size(), 44 + frames * f.channels * 2u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32At(b, 24), f.sampleRate);
    EXPECT_EQ(u32At(b, 40), b.size() - 44);

    auto info = readWavInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, f.sampleRate);
    EXPECT_EQ(info->channels, f.channels);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_DOUBLE_EQ(info->seconds(), static_cast<double>(frames) / f.sampleRate);
  }
}

TEST(ExampleWav, AudibleAndTheSameEveryTime) {
  vek::test::TempDir dir;
  ASSERT_EQ(writeExampleWav(dir.file("a.wav"), 2), "");
  ASSERT_EQ(writeExampleWav(dir.file("b.wav"), 2), "");
  EXPECT_TRUE(vek::test::filesEqual(dir.file("a.wav"), dir.file("b.wav")));
  Bytes b = vek::test::readFile(dir.file("a.wav"));
  // Loud enough to hear, never clipped, and the two channels differ.
  int peak = 0;
  bool channelsDiffer = false;
  // Steps over the 44 header bytes, then takes one 16-bit stereo frame of 4 bytes at a time, which
  // relies on the default format having two channels.
  for (std::size_t i = 44; i + 3 < b.size(); i += 4) {
    int16_t l = static_cast<int16_t>(b[i] | b[i + 1] << 8);
    int16_t r = static_cast<int16_t>(b[i + 2] | b[i + 3] << 8);
    peak = std::max({peak, std::abs(l), std::abs(r)});
    channelsDiffer |= l != r;
  }
  EXPECT_GT(peak, 8000);
  EXPECT_LT(peak, 32767);
  EXPECT_TRUE(channelsDiffer);
}

TEST(ExampleWav, UnwritablePlaceIsReportedAndLeavesNothing) {
  vek::test::TempDir dir;
  std::string path = dir.file("missing/tune.wav");
  std::string problem = writeExampleWav(path, 1);
  EXPECT_NE(problem.find("cannot create"), std::string::npos) << problem;
  EXPECT_FALSE(vek::test::fileExists(path));
  EXPECT_NE(writeExampleWav(dir.file("x.wav"), 1, {44100, 3}), "");
}

TEST(WavInfo, ChunksBeforeTheDataAndShortOrForeignFiles) {
  vek::test::TempDir dir;
  ASSERT_EQ(writeExampleWav(dir.file("t.wav"), 1, {8000, 1}), "");
  Bytes plain = vek::test::readFile(dir.file("t.wav"));

  // A "LIST" chunk of odd size (padded) between "fmt " and "data".
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  Bytes withList;
  withList.reserve(plain.size() + list.size());
  // Offset 36 is where "fmt " ends: 12 bytes of RIFF header plus a 24-byte chunk. The RIFF size
  // field stays as it was, 12 bytes too small.
  withList.insert(withList.end(), plain.begin(), plain.begin() + 36);
  withList.insert(withList.end(), list.begin(), list.end());
  withList.insert(withList.end(), plain.begin() + 36, plain.end());
  vek::test::writeFile(dir.file("list.wav"), withList);
  auto info = readWavInfo(dir.file("list.wav"));
  ASSERT_TRUE(info);
  EXPECT_DOUBLE_EQ(info->seconds(), 1.0);

  // A data chunk that claims more than the file holds counts what is there.
  Bytes cut(plain.begin(), plain.begin() + 44 + 4000);
  // At 8000 Hz mono, 4000 bytes are 2000 samples, so 0.25 seconds although the header still claims
  // 1 second.
  vek::test::writeFile(dir.file("cut.wav"), cut);
  info = readWavInfo(dir.file("cut.wav"));
  ASSERT_TRUE(info);
  EXPECT_DOUBLE_EQ(info->seconds(), 0.25);

  vek::test::writeFile(dir.file("text.wav"), std::string("not a wave file at all"));
  EXPECT_FALSE(readWavInfo(dir.file("text.wav")));
  // Twenty bytes end right after the "fmt " chunk's own header, before any of its fields.
  vek::test::writeFile(dir.file("short.wav"), Bytes(plain.begin(), plain.begin() + 20));
  EXPECT_FALSE(readWavInfo(dir.file("short.wav")));
  EXPECT_FALSE(readWavInfo(dir.file("absent.wav")));
}

}  // namespace
}  // namespace vek::cli
