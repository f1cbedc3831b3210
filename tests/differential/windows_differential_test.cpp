// The Windows engine against the Linux engine. One script of interface1
// commands (tests/windows/interface1_driver.cpp describes its lines) runs on
// both sides over the same WAV files: under Wine through vuvevid.dll, and
// here through the Linux library. Every command's result and every file the
// two make must be equal byte for byte; the Windows files must decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

// The Windows build folder: VEK_WINDOWS_BUILD from the environment, else
// the one the build system names.
const std::string kWindowsBuild =
    std::getenv("VEK_WINDOWS_BUILD") ? std::getenv("VEK_WINDOWS_BUILD") : VEK_WINDOWS_BUILD;

struct EncodeCase {
  uint32_t rate;
  int channels;
  int vbr;
  int mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int quality;
  int bitrate;
  std::string name() const {
    return std::to_string(rate) + (channels == 1 ? "-mono" : "-stereo") + (vbr ? "-vbr" : "-cbr") + "-m" +
           std::to_string(mode) + "-q" + std::to_string(quality) + "-" + std::to_string(bitrate);
  }
};

// CBR and VBR, the four modes, the three qualities, mono and stereo input,
// seven sample rates.
const EncodeCase kCases[] = {
    {44100, 2, 0, 0, 0, 128}, {44100, 2, 0, 1, 1, 192}, {44100, 2, 1, 1, 2, 128}, {44100, 1, 0, 3, 1, 96},
    {48000, 2, 0, 2, 2, 160}, {48000, 2, 1, 0, 0, 256}, {48000, 1, 1, 3, 2, 64},  {32000, 2, 0, 1, 0, 112},
    {32000, 2, 1, 3, 1, 128}, {22050, 2, 0, 1, 2, 64},  {22050, 1, 1, 3, 0, 32},  {16000, 2, 0, 0, 1, 48},
    {16000, 1, 0, 3, 2, 32},  {24000, 2, 1, 2, 1, 96},  {11025, 1, 0, 3, 0, 32},  {8000, 2, 0, 1, 1, 32},
    {44100, 2, 1, 2, 0, 320}, {48000, 2, 0, 3, 1, 128},
};

// The ISO-8859-1 texts of the tags (the Windows side's page is 1252, which
// agrees with ISO-8859-1 on every byte used here).
const char* const kTitle = "Caf\xE9 \xE0 la cr\xE8me";
const char* const kArtist = "\xC5sa \xD8stergaard";
const char* const kAlbum =
    "Gr\xFC\xDF"
    "e \xBD";

// Music-like input: the two tones with loud noise over them, so that every
// band is busy and a rounding that differs shows in the quantisation.
void writeBusyWav(const std::string& path, int channels, uint32_t rate, size_t frames) {
  std::vector<int16_t> samples = toneSamples(channels, rate, frames);
  uint32_t state = 12345;
  for (int16_t& sample : samples) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 20) - 2048;  // about +-2048
    sample = static_cast<int16_t>(std::clamp(sample * 3 + noise * 4, -32768, 32767));
  }
  WavLayout layout;
  layout.channels = static_cast<int16_t>(channels);
  layout.sampleRate = rate;
  writeWav(path, layout, samples);
}

class Script {
 public:
  void number(const std::string& keyword, long value) { out_ << "n " << keyword << ' ' << value << '\n'; }
  void text(const std::string& keyword, const std::string& value) { out_ << "t " << keyword << ' ' << value << '\n'; }
  void encode(const std::string& input, const std::string& output) { out_ << "e " << input << ' ' << output << '\n'; }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string withSide(std::string text, const std::string& side) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, side);
  return text;
}

// Runs the script through the Linux engine, one result a line.
std::string runHere(const EngineLibrary& engine, const std::string& script) {
  std::istringstream lines(script);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ', 2);
    const std::string keyword = line.substr(2, space - 2);
    const std::string rest = withSide(line.substr(space + 1), "lin");
    int32_t result = 0;
    if (line[0] == 'n') result = engine(keyword.c_str(), std::stol(rest));
    if (line[0] == 't') result = engine(keyword.c_str(), reinterpret_cast<intptr_t>(rest.c_str()));
    if (line[0] == 'e') result = engine.encode(keyword, rest);
    out += std::to_string(result) + "\n";
  }
  return out;
}

// Runs the script under Wine through the driver; its standard output.
std::string runUnderWine(const std::string& scriptWindowsPath) {
  const std::string command = "'" + kWindowsBuild + "/wine_run.sh' '" + kWindowsBuild +
                              "/windows/vek_interface1_driver.exe' '" + scriptWindowsPath + "' win";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

class WindowsDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kWindowsBuild + "/windows/vek_interface1_driver.exe")) {
      // scripts/test's Windows leg sets VEK_REQUIRE_WINDOWS: there a skip would hide a missing build.
      if (std::getenv("VEK_REQUIRE_WINDOWS")) FAIL() << "no Windows files in " << kWindowsBuild;
      GTEST_SKIP() << "the Windows files are not built (scripts/build-windows)";
    }
    // The Linux side reads tag texts as ISO-8859-1, as the Windows side does under 1252.
    ::setenv("VEK_ANSI_CODEPAGE", "ISO-8859-1", 1);
  }
  void TearDown() override { ::unsetenv("VEK_ANSI_CODEPAGE"); }
};

void settingsOf(Script& s, const EncodeCase& c) {
  s.number("bitrate", c.bitrate);
  s.number("vbr", c.vbr);
  s.number("vbrmaxbitrate", c.vbr ? 320 : 0);
  s.number("stereomode", c.mode);
  s.number("quality", c.quality);
}

void tagsOf(Script& s, const std::string& file) {
  s.text("wv1Title", kTitle);
  s.text("wv1Artist", kArtist);
  s.text("wv1Album", kAlbum);
  s.text("wv1Year", "1999");
  s.number("wv1Genre", 17);
  s.text("setid3v1", file);
  s.text("wv2Title", kTitle);
  s.text("wv2Artist", kArtist);
  s.text("wv2Album", kAlbum);
  s.text("setid3v2", file);
}

TEST_F(WindowsDifferential, InterfaceOneWritesTheSameBytesUnderWineAsOnLinux) {
  Deployment deployment;
  EngineLibrary engine(deployment.dir());
  const TempDir& dir = deployment.dir();

  Script script;
  script.text("definetempfolder", dir.windows() + "\\");
  std::vector<std::string> outputs;
  for (const EncodeCase& c : kCases) {
    const std::string wav = c.name() + ".wav";
    writeBusyWav(dir.file(wav), c.channels, c.rate, c.rate * 3 / 2);
    settingsOf(script, c);
    script.encode(dir.windows(wav), dir.windows(c.name() + ".@.mp3"));
    outputs.push_back(c.name());
  }
  // Tags written on one encoded file; written and removed again on another.
  script.encode(dir.windows(std::string(kCases[0].name()) + ".wav"), dir.windows("tagged.@.mp3"));
  tagsOf(script, dir.windows("tagged.@.mp3"));
  script.encode(dir.windows(std::string(kCases[2].name()) + ".wav"), dir.windows("untagged.@.mp3"));
  tagsOf(script, dir.windows("untagged.@.mp3"));
  script.text("removeid3v1", dir.windows("untagged.@.mp3"));
  script.text("remove_id3v2_tag", dir.windows("untagged.@.mp3"));
  // The ID3v2 texts are given back: 0 buffers left on either side.
  script.number("v2cleanup", 0);
  outputs.push_back("tagged");
  outputs.push_back("untagged");

  const std::string text = script.str();
  { std::ofstream(dir.file("script.txt"), std::ios::binary) << text; }
  const std::string windowsResults = runUnderWine(dir.windows("script.txt"));
  const std::string linuxResults = runHere(engine, text);
  EXPECT_EQ(windowsResults, linuxResults) << "every command's result";
  EXPECT_EQ(linuxResults.find_first_not_of("0\n"), std::string::npos) << "every command succeeded:\n" << linuxResults;

  for (const std::string& name : outputs) {
    SCOPED_TRACE(name);
    const Bytes win = readFile(dir.file(name + ".win.mp3"));
    const Bytes lin = readFile(dir.file(name + ".lin.mp3"));
    ASSERT_FALSE(lin.empty());
    EXPECT_TRUE(win == lin) << "Windows " << win.size() << " bytes, Linux " << lin.size() << " bytes";
    const Mp3Probe probe = probeMp3(dir.file(name + ".win.mp3"));
    EXPECT_TRUE(probe.decoded) << probe.error;
    std::printf("[ differential ] %-40s %8zu bytes  %s  %ld Hz %d ch %lld samples\n", name.c_str(), win.size(),
                win == lin ? "identical" : "DIFFERENT", probe.sampleRate, probe.channels,
                static_cast<long long>(probe.samples));
  }
  // The tags are there, their ISO-8859-1 text as it was given; and gone again.
  const Bytes tagged = readFile(dir.file("tagged.win.mp3"));
  ASSERT_GT(tagged.size(), 128u);
  const std::string taggedText(tagged.begin(), tagged.end());
  EXPECT_EQ(taggedText.substr(0, 3), "ID3");
  EXPECT_EQ(taggedText.substr(taggedText.size() - 128, 3 + std::strlen(kTitle)), std::string("TAG") + kTitle);
  EXPECT_NE(taggedText.find(std::string(1, '\0') + kArtist), std::string::npos) << "the ID3v2 artist in ISO-8859-1";
  const Bytes untagged = readFile(dir.file("untagged.win.mp3"));
  ASSERT_GT(untagged.size(), 128u);
  EXPECT_NE(std::string(untagged.begin(), untagged.begin() + 3), "ID3");
  EXPECT_NE(std::string(untagged.end() - 128, untagged.end() - 125), "TAG");
}

}  // namespace
}  // namespace vek::test
