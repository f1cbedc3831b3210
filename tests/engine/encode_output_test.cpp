// What the engine writes, decoded with libmpg123: sample rate, channels,
// channel mode of the frames and duration for constant and variable bit
// rate, every stereo mode, one- and two-channel input, and all nine sample
// rates.
#include <gtest/gtest.h>

#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

using vek::test::FrameMode;

namespace {

struct OutputCase {
  std::string name;
  int wavChannels;
  uint32_t rate;
  int32_t stereoMode;
  int32_t vbr;
  int32_t quality;
  int channels;  // decoded
  FrameMode mode;
};

std::vector<OutputCase> outputCases() {
  std::vector<OutputCase> cases;
  for (uint32_t rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    for (int32_t vbr : {0, 1}) {
      cases.push_back(
          {"Rate" + std::to_string(rate) + (vbr ? "Vbr" : "Cbr"), 2, rate, 1, vbr, 0, 2, FrameMode::JointStereo});
    }
  }
  const struct {
    int32_t setting;
    const char* name;
    int channels;
    FrameMode mode;
  } modes[] = {{0, "Stereo", 2, FrameMode::Stereo},
               {1, "JointStereo", 2, FrameMode::JointStereo},
               {2, "DualChannel", 2, FrameMode::DualChannel},
               {3, "MonoSetting", 1, FrameMode::Mono},
               {4, "MonoFromStereo", 1, FrameMode::Mono}};
  for (const auto& m : modes) {
    for (int32_t vbr : {0, 1}) {
      cases.push_back({std::string(m.name) + (vbr ? "Vbr" : "Cbr"), 2, 44100, m.setting, vbr, 0, m.channels, m.mode});
    }
  }
  for (int32_t setting : {0, 1, 2, 3}) {
    for (int32_t vbr : {0, 1}) {
      cases.push_back({"OneChannelMode" + std::to_string(setting) + (vbr ? "Vbr" : "Cbr"), 1, 44100, setting, vbr, 0, 1,
                       FrameMode::Mono});
    }
  }
  cases.push_back({"LowQuality", 2, 44100, 1, 0, 1, 2, FrameMode::JointStereo});
  cases.push_back({"HighQuality", 2, 44100, 1, 0, 2, 2, FrameMode::JointStereo});
  return cases;
}

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class EncodeOutput : public testing::TestWithParam<OutputCase> {};

}  // namespace

TEST_P(EncodeOutput, DecodesLikeTheWav) {
  const OutputCase& c = GetParam();
  const size_t frames = c.rate / 4 + 77;  // a quarter second and a partial frame
  vek::test::Deployment deployment;
  vek::test::writeToneWav(deployment.file("in.wav"), c.wavChannels, c.rate, frames);
  vek::test::EngineLibrary engine(deployment.dir());
  engine("stereomode", c.stereoMode);
  engine("vbr", c.vbr);
  engine("quality", c.quality);
  ASSERT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);

  const auto probe = vek::test::probeMp3(deployment.file("out.mp3"));
  ASSERT_TRUE(probe.decoded) << probe.error;
  EXPECT_EQ(probe.sampleRate, static_cast<long>(c.rate));
  EXPECT_EQ(probe.channels, c.channels);
  EXPECT_EQ(probe.modes, std::set<FrameMode>{c.mode});
  if (c.vbr) {
    // The filled-in info frame tells the decoder the codec's delay and
    // padding, so exactly the input's samples come back.
    EXPECT_EQ(probe.infoFrame, "Xing");
    EXPECT_EQ(probe.samples, static_cast<int64_t>(frames));
  } else {
    EXPECT_EQ(probe.infoFrame, "");
    // One rate throughout: 128, lowered by libmp3lame to 64 at the MPEG-2.5
    // rates, the most it takes there.
    EXPECT_EQ(probe.bitrates, std::set<int>{c.rate < 16000 ? 64 : 128});
    const int64_t padding = vek::test::contentSamples(probe) - static_cast<int64_t>(frames);
    EXPECT_GE(padding, 0);
    EXPECT_LT(padding, vek::test::samplesPerFrame(probe.mpegVersion));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, EncodeOutput, testing::ValuesIn(outputCases()),
                         [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

namespace {

// Two seconds of white noise: unlike a tone it needs bits, so the VBR
// quality and the average bit rate show in the size of the file.
void writeNoiseWav(const std::string& path, uint32_t rate) {
  std::vector<int16_t> words(size_t{rate} * 2 * 2);
  uint32_t state = 12345;
  for (auto& w : words) {
    state = state * 1664525u + 1013904223u;
    w = static_cast<int16_t>(state >> 18);  // about a quarter of full scale
  }
  vek::test::WavLayout layout;
  layout.sampleRate = rate;
  vek::test::writeWav(path, layout, words);
}

struct KnobRun {
  vek::test::Mp3Probe probe;
  double kbps = 0;  // the audio's average rate from the file's size
};

KnobRun encodeNoiseWith(std::initializer_list<std::pair<const char*, int32_t>> settings) {
  vek::test::Deployment deployment;
  writeNoiseWav(deployment.file("in.wav"), 44100);
  vek::test::EngineLibrary engine(deployment.dir());
  for (const auto& [command, value] : settings) engine(command, value);
  EXPECT_EQ(engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  KnobRun run;
  run.probe = vek::test::probeMp3(deployment.file("out.mp3"), /*keepPcm=*/true);
  const auto bytes = vek::test::readFile(deployment.file("out.mp3")).size();
  if (run.probe.seconds() > 0) run.kbps = static_cast<double>(bytes) * 8 / run.probe.seconds() / 1000;
  return run;
}

}  // namespace

// libmp3lame's knobs as the engine's settings, decoded: each changes the
// stream the way libmp3lame documents it.
TEST(EncodeKnobs, VbrQualityTradesSizeForQuality) {
  const auto best = encodeNoiseWith({{"vbr", 1}, {"bitrate", 32}, {"vbrquality", 0}});
  const auto worst = encodeNoiseWith({{"vbr", 1}, {"bitrate", 32}, {"vbrquality", 9}});
  for (const auto* run : {&best, &worst}) {
    ASSERT_TRUE(run->probe.decoded) << run->probe.error;
    EXPECT_EQ(run->probe.infoFrame, "Xing");
    // Exactly two seconds, at whatever rate: at quality 9 libmp3lame picks
    // 22.05 kHz for itself, as lame -V 9 does.
    EXPECT_EQ(run->probe.samples, 2 * run->probe.sampleRate);
  }
  EXPECT_EQ(best.probe.sampleRate, 44100);
  EXPECT_GT(best.kbps, worst.kbps * 1.3) << best.kbps << " against " << worst.kbps;
}

TEST(EncodeKnobs, AverageBitRateLandsNearItsMean) {
  for (int32_t mean : {96, 192}) {
    SCOPED_TRACE(mean);
    const auto run = encodeNoiseWith({{"abrbitrate", mean}, {"bitrate", 32}});
    ASSERT_TRUE(run.probe.decoded) << run.probe.error;
    EXPECT_EQ(run.probe.infoFrame, "Xing");  // an ABR stream is a VBR stream
    EXPECT_GT(run.probe.bitrates.size(), 1u);
    EXPECT_NEAR(run.kbps, mean, mean * 0.15);
  }
}

TEST(EncodeKnobs, OutputSampleRateResamples) {
  for (int32_t rate : {22050, 32000}) {
    SCOPED_TRACE(rate);
    const auto run = encodeNoiseWith({{"outputsamplerate", rate}});
    ASSERT_TRUE(run.probe.decoded) << run.probe.error;
    EXPECT_EQ(run.probe.sampleRate, rate);
    EXPECT_EQ(run.probe.bitrates, std::set<int>{128});
    // Two seconds still, give or take the codec's delay and padding.
    EXPECT_NEAR(run.probe.seconds(), 2.0, 0.1);
  }
}

TEST(EncodeKnobs, LameQualityChangesTheStreamButNotItsShape) {
  const auto fast = encodeNoiseWith({{"lamequality", 9}});
  const auto careful = encodeNoiseWith({{"lamequality", 0}});
  const auto plain = encodeNoiseWith({});
  for (const auto* run : {&fast, &careful}) {
    ASSERT_TRUE(run->probe.decoded) << run->probe.error;
    EXPECT_EQ(run->probe.bitrates, std::set<int>{128});
    EXPECT_EQ(run->probe.samples, plain.probe.samples);
  }
  // Another quality is another choice of algorithms: other audio, where the
  // default and an explicit 3 (libmp3lame's default) are the same.
  EXPECT_NE(fast.probe.pcm, plain.probe.pcm);
  EXPECT_NE(careful.probe.pcm, plain.probe.pcm);
  EXPECT_EQ(encodeNoiseWith({{"lamequality", 3}}).probe.pcm, plain.probe.pcm);
}
