// vek's input side without the control: which WAV files the engine takes as
// they are, what it is told when it refuses one, the stereo mix, the dither,
// and the preparation of inputs (what is passed on, what is converted, what
// is left behind).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "cli/input/audio_input.h"
#include "cli/input/dither.h"
#include "cli/input/downmix.h"
#include "cli/input/native_wav.h"
#include "tests/cli/audio_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace vek::cli {
namespace {

using test::WavLayout;

// Each field that differs from the default layout adds one clause to the refusal, and the clauses
// come as tag, bits, channels, rate, not in byte order. Whole strings are compared, so their order
// and wording are pinned as well.
TEST(NativeWav, TheRefusalNamesEveryFieldAtFault) {
  test::TempDir dir;
  std::string path = dir.file("x.wav");
  WavLayout odd;
  odd.formatTag = 3;
  odd.channels = 6;
  odd.sampleRate = 96000;
  odd.bitsPerSample = 32;
  // The samples are stereo whatever the header says: the expected text is about header fields
  // only.
  test::writeWav(path, odd, test::toneSamples(2, 44100, 10));
  EXPECT_EQ(explainEngineRefusal(path),
            "the format tag (byte 20) is 3, not 1 (PCM); the bits per sample (byte 34) are 32, "
            "not 16; the channel count (byte 22) is 6, not 1 or 2; the sample rate (byte 24) is "
            "96000 Hz, not one of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000");
  // A format chunk after another chunk is judged where the chunk walk finds it.
  WavLayout late;
  late.formatTag = 3;
  // The extra chunk takes 8 bytes of header and 4 of payload, so the format tag moves from byte 20
  // to byte 32. A reader with fixed offsets would report the wrong place.
  late.chunksBeforeFormat = {{"JUNK", test::Bytes(4)}};
  test::writeWav(path, late, test::toneSamples(2, 44100, 10));
  EXPECT_EQ(explainEngineRefusal(path), "the format tag (byte 32) is 3, not 1 (PCM)");
  // The length is given because the text holds zero bytes: without it the string would end after
  // "RIFF".
  test::writeFile(path, std::string("RIFF\0\0\0\0AVI LIST", 16));
  EXPECT_EQ(explainEngineRefusal(path), "bytes 8 to 11 are not \"WAVE\": this RIFF file is not a WAV file");
  test::writeWav(path, {}, test::toneSamples(2, 44100, 10));
  EXPECT_EQ(explainEngineRefusal(path), std::nullopt);
}

TEST(NativeWav, RatesGoToTheNearestAcceptedAtOrBelow) {
  // 44099 lies one below an accepted rate and falls to 32000, and rates above 48000 all end there.
  // 6000 is the one case that goes up, since nothing accepted lies below 8000.
  const std::pair<uint32_t, uint32_t> cases[] = {{96000, 48000}, {88200, 48000}, {48000, 48000},
                                                 {44100, 44100}, {44099, 32000}, {11025, 11025},
                                                 {11024, 8000},  {6000, 8000},   {192000, 48000}};
  for (auto [in, out] : cases) EXPECT_EQ(acceptedRateFor(in), out) << in;
}

TEST(Downmix, FiveOneUsesTheBs775CoefficientsScaledNotToClip) {
  std::vector<Speaker> layout = defaultLayout(6, false);
  EXPECT_EQ(layoutText(layout), "L R C LFE Ls Rs");
  EXPECT_EQ(layoutText(defaultLayout(6, true)), "L C R Ls Rs LFE");
  std::vector<StereoGains> g = bs775Gains(layout);
  // The left side sums L, 0.7071 C and 0.7071 Ls, at most 2.4142, so each gain is multiplied by 1
  // / 2.4142 = 0.4142. LFE adds nothing to either side.
  const float scale = 1.0f / (1.0f + 2 * 0.70710678f);
  // The rows follow the order L R C LFE Ls Rs, so they fit only the gains made from the first
  // layout.
  const float expected[6][2] = {{1, 0}, {0, 1}, {0.70710678f, 0.70710678f}, {0, 0}, {0.70710678f, 0}, {0, 0.70710678f}};
  for (int c = 0; c < 6; ++c) {
    EXPECT_NEAR(g[c].left, expected[c][0] * scale, 1e-6) << c;
    EXPECT_NEAR(g[c].right, expected[c][1] * scale, 1e-6) << c;
  }
  // Every channel at full scale, in phase: the mix reaches full scale, no more.
  float in[6] = {1, 1, 1, 1, 1, 1}, out[2];
  downmix(in, 1, g, out);
  EXPECT_NEAR(out[0], 1.0f, 1e-6);
  EXPECT_NEAR(out[1], 1.0f, 1e-6);
}

TEST(Dither, IsTriangularAndUnbiased) {
  TpdfDither dither;
  // A value half-way between two steps: TPDF spreads it over three steps
  // (-1, 0, +1 around it), half of them above, never further.
  std::map<int, int> seen;
  // Every sample must lie within 99 to 102, so its spread is at most 1.5, and over 200000
  // independent draws the mean's standard error stays below 1.5 / 447 = 0.0034. The tolerance of
  // 0.01 leaves room above that.
  const int n = 200000;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    int16_t q = dither.quantize(100.5f / 32768.0f);
    ++seen[q];
    sum += q;
  }
  EXPECT_NEAR(sum / n, 100.5, 0.01);
  for (const auto& [value, count] : seen) EXPECT_TRUE(value >= 99 && value <= 102) << value;
  // The integer form: a 24-bit value half-way between two 16-bit steps.
  seen.clear();
  sum = 0;
  for (int i = 0; i < n; ++i) {
    // The 24-bit value 100 * 256 + 128 sits in the upper bits of 32, hence the last factor of 256.
    // One 16-bit step is then 65536, and 6586368 / 65536 = 100.5, the same point as in the float
    // form.
    int16_t q = dither.quantize(static_cast<int32_t>((100 * 256 + 128) * 256));
    ++seen[q];
    sum += q;
  }
  EXPECT_NEAR(sum / n, 100.5, 0.01);
  for (const auto& [value, count] : seen) EXPECT_TRUE(value >= 99 && value <= 102) << value;
  // This input is 32767.99998 steps: rounding it up would give 32768, which an int16_t cannot
  // hold.
  EXPECT_EQ(dither.quantize(int32_t{0x7FFFFFFF}), 32767);
  EXPECT_EQ(dither.quantize(int32_t{-0x7FFFFFFF - 1}), -32768);
  // Full scale and beyond clip instead of wrapping.
  EXPECT_EQ(dither.quantize(2.0f), 32767);
  EXPECT_EQ(dither.quantize(-2.0f), -32768);
  // The same input gives the same samples on every run.
  TpdfDither a, b;
  // Both start fresh and advance together, so equal samples show that the starting state is fixed.
  // The dither used above has already drawn numbers and could not stand in for one of them.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(a.quantize(0.1f), b.quantize(0.1f));
}

// Inputs are written to dir_ and temporaries are looked for in tmp_, so whatever tmpEntries()
// finds was left by the preparation and not by the test's own files.
class PrepareInput : public ::testing::Test {
 protected:
  // The directory iterator gives no particular order, so a test that compares names must sort them
  // first; the tests here only ask whether the list is empty.
  std::vector<std::string> tmpEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) {
      names.push_back(e.path().filename());
    }
    return names;
  }
  test::TempDir dir_;
  test::TempDir tmp_;
  // Declared after tmp_ because it is built from that folder's path; it is also destroyed before
  // the folder is.
  test::ScopedTmpdir scoped_{tmp_.path()};
};

TEST_F(PrepareInput, ANativeWavIsPassedOnWithoutACopy) {
  std::string path = dir_.file("native.wav");
  test::writeToneWav(path, 2, 44100, 44100);
  PrivateTempDir temp;
  InputResult r = prepareInput(path, "native.wav", temp, "input");
  ASSERT_TRUE(std::holds_alternative<PreparedInput>(r));
  const auto& in = std::get<PreparedInput>(r);
  EXPECT_EQ(in.path, path);
  EXPECT_FALSE(in.converted);
  EXPECT_EQ(in.temporary, nullptr);
  ASSERT_TRUE(in.seconds);
  EXPECT_DOUBLE_EQ(*in.seconds, 1.0);
  // The folder is still unnamed after the call: it is made on demand, not when the PrivateTempDir
  // is constructed.
  EXPECT_EQ(temp.folder(), "");
  EXPECT_TRUE(tmpEntries().empty()) << "a temporary was made for a native WAV";
}

TEST_F(PrepareInput, AConvertedCopyIsANativeWavAndGoesWithItsOwners) {
  std::string path = dir_.file("in.flac");
  ASSERT_EQ(test::writeTones(path, {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, 0.5}), "");
  // Kept outside the block because the path must outlive the result and the folder, whose
  // destructors run at the closing brace, the result first.
  std::string copy;
  {
    PrivateTempDir temp;
    InputResult r = prepareInput(path, "in.flac", temp, "input");
    ASSERT_TRUE(std::holds_alternative<PreparedInput>(r));
    const auto& in = std::get<PreparedInput>(r);
    EXPECT_TRUE(in.converted);
    copy = in.path;
    EXPECT_EQ(std::filesystem::path(copy).parent_path(), temp.folder());
    // Compared for equality, so a single permission bit for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(temp.folder()).permissions(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(engineTakesAsIs(copy));
    SF_INFO info{};
    SNDFILE* f = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    // Half a second at 48000 Hz is 24000 frames; the margin of 2 allows for rounding at the ends
    // of the resampling.
    EXPECT_NEAR(static_cast<double>(info.frames), 24000, 2);
    sf_close(f);
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  // The private folder would itself be an entry here, so this checks that it went too, not just
  // the copy inside it.
  EXPECT_TRUE(tmpEntries().empty());
}

TEST_F(PrepareInput, AFileLibsndfileCannotReadLeavesNothing) {
  std::string path = dir_.file("notes.txt");
  test::writeFile(path, std::string("just some words, not audio\n"));
  {
    PrivateTempDir temp;
    InputResult r = prepareInput(path, "notes.txt", temp, "input");
    ASSERT_TRUE(std::holds_alternative<InputFailure>(r));
    SF_INFO info{};
    // With a null handle sf_strerror tells of the last failed open, so the test repeats the
    // failure itself just before it compares the texts.
    EXPECT_EQ(sf_open(path.c_str(), SFM_READ, &info), nullptr);
    EXPECT_EQ(std::get<InputFailure>(r).message,
              std::string("cannot read 'notes.txt' as audio: ") + sf_strerror(nullptr));
  }
  EXPECT_TRUE(tmpEntries().empty());
}

// Unlike a file that exists but is not audio, a missing one is no InputFailure: its path comes
// back unchanged.
TEST_F(PrepareInput, AMissingFileIsPassedOnForTheControlToReport) {
  PrivateTempDir temp;
  InputResult r = prepareInput(dir_.file("absent.wav"), "absent.wav", temp, "input");
  ASSERT_TRUE(std::holds_alternative<PreparedInput>(r));
  EXPECT_EQ(std::get<PreparedInput>(r).path, dir_.file("absent.wav"));
}

}  // namespace
}  // namespace vek::cli
