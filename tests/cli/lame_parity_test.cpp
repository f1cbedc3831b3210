// vek encode against lame itself: a lame user's command lines, given to both
// with the same WAV, must give the same kind of MP3 (bit rate or VBR/ABR
// info frame, channel mode, sample rate, decoded length). The table of what
// each produced goes to the test log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

const std::string kVek = VEK_INSTALLED_PROGRAM;
const std::string kLame = "/usr/bin/lame";

struct Produced {
  Mp3Probe probe;
  double kbps = 0;  // the average over the file
};

Produced produced(const std::string& path) {
  Produced p{probeMp3(path), 0};
  if (p.probe.seconds() > 0) p.kbps = std::filesystem::file_size(path) * 8.0 / p.probe.seconds() / 1000.0;
  return p;
}

std::string modeName(const std::set<FrameMode>& modes) {
  std::string text;
  for (FrameMode m : modes) {
    static const char* kNames[] = {"stereo", "joint", "dual", "mono"};
    text += (text.empty() ? "" : "+") + std::string(kNames[static_cast<int>(m)]);
  }
  return text;
}

std::string describe(const Produced& p) {
  if (!p.probe.decoded) return "not decoded: " + p.probe.error;
  std::ostringstream out;
  if (p.probe.bitrates.size() == 1) {
    out << *p.probe.bitrates.begin() << " kbit/s";
  } else {
    out << "~" << std::lround(p.kbps) << " kbit/s variable";
  }
  out << ", " << (p.probe.infoFrame.empty() ? "no info frame" : p.probe.infoFrame) << ", " << modeName(p.probe.modes)
      << ", " << p.probe.sampleRate << " Hz, " << contentSamples(p.probe) << " samples";
  return out.str();
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

class LameParity : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    ASSERT_EQ(cli::writeExampleWav(wav_, 6.0), "");
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
  std::string wav_ = dir_.file("in.wav");
};

TEST_F(LameParity, CommandLinesGiveWhatLameGives) {
  if (!std::filesystem::exists(kLame)) GTEST_SKIP() << "no " << kLame;
  // Variable streams may differ in their average by `spread`: libmp3lame's
  // choices around the settings are not all the same through the control.
  struct Line {
    std::vector<std::string> options;
    double spread = 0.1;
  };
  const Line lines[] = {
      {{"-V", "2"}},
      {{"-V", "5"}},
      // At 22.05 kHz lame's VBR goes down to 8 kbit/s; the control's lowest
      // bit rate is 32.
      {{"-V", "9"}, 0.3},
      {{"--preset", "medium"}},
      {{"--preset", "standard"}},
      {{"--preset", "extreme"}},
      {{"--preset", "insane"}},
      {{"--abr", "160"}},
      {{"-b", "320"}},
      {{"-b", "96", "-m", "m"}},
      {{"-m", "s"}},
      {{"-m", "j", "-b", "160"}},
      {{"-m", "d"}},
      {{"--resample", "32"}},
      {{"--resample", "22.05", "-b", "64"}},
      {{"-q", "2", "-b", "192"}},
      {{"-h", "-V", "4"}},
  };
  std::ostringstream table;
  table << "command line | lame | vek encode\n";
  int n = 0;
  for (const auto& [options, spread] : lines) {
    const std::string line = joined(options);
    const std::string lameOut = dir_.file("lame" + std::to_string(n) + ".mp3");
    const std::string vekOut = dir_.file("vek" + std::to_string(n) + ".mp3");
    ++n;
    std::vector<std::string> lameArgs = {kLame, "--quiet"};
    lameArgs.insert(lameArgs.end(), options.begin(), options.end());
    lameArgs.insert(lameArgs.end(), {wav_, lameOut});
    ProcessResult lame = runProcess(lameArgs, {});
    ASSERT_EQ(lame.exitCode, 0) << line << ": " << lame.err;
    std::vector<std::string> vekArgs = {kVek, "encode", "--quiet", "--no-tags-from-input"};
    vekArgs.insert(vekArgs.end(), options.begin(), options.end());
    vekArgs.insert(vekArgs.end(), {wav_, vekOut});
    ProcessResult vek = runProcess(vekArgs, isolatedVek(dir_.path(), tmp_));
    ASSERT_EQ(vek.exitCode, 0) << line << ": " << vek.err;

    const Produced l = produced(lameOut), v = produced(vekOut);
    table << line << " | " << describe(l) << " | " << describe(v) << "\n";
    ASSERT_TRUE(l.probe.decoded && v.probe.decoded) << line;
    EXPECT_EQ(v.probe.infoFrame, l.probe.infoFrame) << line;
    EXPECT_EQ(v.probe.modes, l.probe.modes) << line;
    EXPECT_EQ(v.probe.sampleRate, l.probe.sampleRate) << line;
    EXPECT_EQ(v.probe.channels, l.probe.channels) << line;
    EXPECT_NEAR(contentSamples(v.probe), contentSamples(l.probe), samplesPerFrame(l.probe.mpegVersion)) << line;
    if (l.probe.bitrates.size() == 1) {
      EXPECT_EQ(v.probe.bitrates, l.probe.bitrates) << line;
    } else {
      EXPECT_GT(v.probe.bitrates.size(), 1u) << line;
      EXPECT_NEAR(v.kbps, l.kbps, spread * l.kbps) << line;
    }
  }
  std::cout << table.str();
}

// When libmp3lame makes something else of the settings, vek says what, as
// lame does; --quiet silences it, and a file made as asked gets no line.
TEST_F(LameParity, SaysWhatLibmp3lameChanged) {
  if (!std::filesystem::exists(kLame)) GTEST_SKIP() << "no " << kLame;
  const std::string wav22 = dir_.file("in22.wav");
  ASSERT_EQ(cli::writeExampleWav(wav22, 2.0, {22050, 2}), "");
  struct Case {
    std::string input;
    std::vector<std::string> options;
    std::string line;  // empty: none
  };
  const Case cases[] = {
      {wav22, {"-b", "320"}, "Encoding as 22.05 kHz MPEG-2 Layer III, 160 kbit/s (asked: 320 kbit/s at 22.05 kHz"},
      {wav_, {"-V", "9"}, "Encoding as 22.05 kHz MPEG-2 Layer III (asked: 44.1 kHz"},
      {wav22, {"-b", "320", "--quiet"}, ""},
      {wav22, {"-b", "160"}, ""},
      {wav_, {"--resample", "32"}, ""},
      {wav_, {"-V", "2"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {kVek, "encode", "-j", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {c.input, dir_.file("out.mp3")});
    ProcessResult r = runProcess(args, isolatedVek(dir_.path(), tmp_));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (c.line.empty()) {
      EXPECT_EQ(r.err.find("Encoding as"), std::string::npos) << joined(c.options) << ": " << r.err;
    } else {
      EXPECT_NE(r.err.find(c.line), std::string::npos) << joined(c.options) << ": " << r.err;
    }
  }
  // lame itself lowers 320 to 160 at 22.05 kHz.
  ProcessResult lame = runProcess({kLame, "-b", "320", wav22, dir_.file("lame.mp3")}, {});
  EXPECT_NE(lame.err.find("22.05 kHz j-stereo MPEG-2 Layer III (2.2x) 160 kbps"), std::string::npos) << lame.err;
}

}  // namespace
}  // namespace vek::test
