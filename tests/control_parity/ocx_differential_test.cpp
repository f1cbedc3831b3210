// The MP3 bytes of the two controls: the same WAV files and settings encoded
// through the OCX under Wine (by COM, control_parity_ocx_encode.exe) and
// through the Linux control here must be equal byte for byte, and decode.
// Skips while the Windows files are not built, unless VEK_REQUIRE_WINDOWS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <vek/VekEncode.h>

#include "tests/control_parity/encode_jobs.h"
#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace vek::parity {
namespace {

// Encodes the same generated WAV files twice, once by a Windows program under Wine and once by a
// VekEncode in this process, and compares the MP3 files. The test writes the inputs and a job
// list, registers the OCX, runs the Windows side, then the Linux side, and only then reads the
// outputs. Both sides share one temporary folder and differ only in the "win" or "lin" part of the
// output name. The environment variable overrides the build folder compiled in.
const std::string kWindowsBuild =
    std::getenv("VEK_WINDOWS_BUILD") ? std::getenv("VEK_WINDOWS_BUILD") : VEK_WINDOWS_BUILD;
const std::string kEncoder = kWindowsBuild + "/windows/control_parity_ocx_encode.exe";
const std::string kOcx = kWindowsBuild + "/windows/zoraz3ada100s.ocx";

struct Settings {
  const char* name;
  int bitrate;
  const char* mode;
  const char* quality;
  int vbr;
  int vbrMax;
};

// Each row is run on every input, so six settings and two inputs make twelve jobs.
const Settings kSettings[] = {
    {"cbr128-stereo", 128, "stereo", "normal", 0, 320}, {"cbr192-joint", 192, "joint", "normal", 0, 320},
    {"cbr64-mono", 64, "mono", "normal", 0, 320},       {"vbr128-320", 128, "joint", "normal", 1, 320},
    {"cbr128-low", 128, "joint", "low", 0, 320},        {"cbr128-high", 128, "joint", "high", 0, 320},
};

struct Input {
  const char* name;
  int channels;
  uint32_t rate;
};

const Input kInputs[] = {{"stereo44", 2, 44100}, {"mono22", 1, 22050}};

// Music-like input: the two tones under loud noise, so that every band is
// busy and a rounding that differs shows in the quantisation.
void writeBusyWav(const std::string& path, const Input& in) {
  // One and a half seconds: 66150 frames at 44100 Hz, 33075 at 22050 Hz.
  const size_t frames = in.rate * 3 / 2;
  std::vector<int16_t> samples = test::toneSamples(in.channels, in.rate, frames);
  // A fixed seed gives the same noise on each run, so a difference can be reproduced.
  uint32_t state = 12345;
  for (int16_t& sample : samples) {
    state = state * 1664525u + 1013904223u;
    // The top 12 bits give 0 to 4095, shifted to -2048 to 2047.
    const int noise = static_cast<int>(state >> 20) - 2048;
    // The sum is formed as int and clamped before narrowing: a sample of 10000 with noise 2047
    // gives 38188, stored as 32767 instead of wrapping to a negative value.
    sample = static_cast<int16_t>(std::clamp(sample * 3 + noise * 4, -32768, 32767));
  }
  test::WavLayout layout;
  layout.channels = static_cast<int16_t>(in.channels);
  layout.sampleRate = in.rate;
  test::writeWav(path, layout, samples);
}

// Runs a program of the Windows build under Wine; its exit status and output.
int runUnderWine(const std::string& arguments, std::string& out) {
  // `arguments` goes to the shell as it stands, so callers quote their own paths. Error output is
  // joined in, so it appears in the failure messages.
  const std::string command = "'" + kWindowsBuild + "/wine_run.sh' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  // Reads to the end before closing, so the program cannot stall on a full pipe. It appends, which
  // is why the test clears `out` between runs.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // This is the wait status, not the bare exit code: 0 still means success, but an exit code of 1
  // arrives as 256.
  return ::pclose(pipe);
}

// Progress is not overridden, so it adds no line and the first line of a job is its ErrorCode
// text.
struct Recorder : VekEncodeEvents {
  std::vector<std::string> lines;
  void ErrorCode(int32_t& n, std::string& d) override { lines.push_back(std::to_string(n) + " " + d); }
  void Finished() override { lines.push_back("Finished"); }
};

class OcxDifferential : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kEncoder) || !std::filesystem::exists(kOcx)) {
      // scripts/test's Windows leg sets VEK_REQUIRE_WINDOWS: there a skip would hide a missing build.
      if (std::getenv("VEK_REQUIRE_WINDOWS")) FAIL() << "no OCX or encode program in " << kWindowsBuild;
      GTEST_SKIP() << "the OCX is not built (scripts/build-windows): no " << kOcx;
    }
  }
};

TEST_F(OcxDifferential, TheOcxWritesTheLinuxControlsBytes) {
  test::TempDir dir;
  std::string jobs;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> linuxJobs;
  for (const Input& in : kInputs) {
    writeBusyWav(dir.file(std::string(in.name) + ".wav"), in);
    for (const Settings& s : kSettings) {
      const std::string name = std::string(in.name) + "-" + s.name;
      names.push_back(name);
      auto job = [&](const std::string& side) {
        return std::vector<std::string>{dir.windows(std::string(in.name) + ".wav"),
                                        dir.windows(name + "." + side + ".mp3"),
                                        std::to_string(s.bitrate),
                                        s.mode,
                                        s.quality,
                                        std::to_string(s.vbr),
                                        std::to_string(s.vbrMax)};
      };
      const std::vector<std::string> win = job("win");
      // Tabs between the arguments and a newline after the seventh, the form parseEncodeJobs
      // splits.
      for (size_t i = 0; i < win.size(); ++i) jobs += win[i] + (i + 1 < win.size() ? "\t" : "\n");
      linuxJobs.push_back(job("lin"));
    }
  }
  test::writeFile(dir.file("jobs.txt"), jobs);
  // Reading the list back must give one job per name; this catches a broken list before Wine is
  // started.
  ASSERT_EQ(parseEncodeJobs(jobs).size(), names.size());

  std::string out;
  // Registration must come first, as COM finds the control through it. Wine's drive Z: stands for
  // the Unix root by default.
  ASSERT_EQ(runUnderWine("regsvr32 /s 'Z:" + kOcx + "'", out), 0) << out;
  out.clear();
  // A failure here does not stop the test, so the comparison below still shows which outputs
  // differ.
  EXPECT_EQ(runUnderWine("'" + kEncoder + "' '" + dir.windows("jobs.txt") + "'", out), 0) << out;
  std::printf("[ ocx differential ] the jobs' ends through the OCX:\n%s", out.c_str());

  {
    test::ScopedTmpdir tmpdir{dir.path()};
    test::MainContext context;
    Recorder events;
    // One control runs all the jobs in turn, after its temporary folder and main context are in
    // place. The enclosing block ends it before the outputs are read.
    VekEncode control(&events);
    for (const std::vector<std::string>& j : linuxJobs) {
      // A "Finished" left from the previous job would end the wait below at once, and the next
      // request would then meet a busy control.
      events.lines.clear();
      control.MP3Encode(j[0], j[1], std::stoi(j[2]), j[3], j[4], std::stoi(j[5]), std::stoi(j[6]));
      ASSERT_TRUE(test::runUntil(
          [&] { return std::find(events.lines.begin(), events.lines.end(), "Finished") != events.lines.end(); }, 60000))
          << j[1];
      // Finished also follows a failed job, so the first line must be checked for success.
      EXPECT_EQ(events.lines.front(), "0 No error ") << j[1];
    }
  }

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const test::Bytes win = test::readFile(dir.file(name + ".win.mp3"));
    const test::Bytes lin = test::readFile(dir.file(name + ".lin.mp3"));
    // Two empty outputs would compare as equal, so an empty one stops the test here.
    ASSERT_FALSE(lin.empty());
    EXPECT_TRUE(win == lin) << "OCX " << win.size() << " bytes, Linux control " << lin.size() << " bytes";
    // Only the Windows file is decoded; when the bytes are equal, that covers the Linux file as
    // well.
    const test::Mp3Probe probe = test::probeMp3(dir.file(name + ".win.mp3"));
    EXPECT_TRUE(probe.decoded) << probe.error;
    std::printf("[ ocx differential ] %-24s OCX %7zu bytes  Linux %7zu bytes  %s  %ld Hz %d ch\n", name.c_str(),
                win.size(), lin.size(), win == lin ? "identical" : "DIFFERENT", probe.sampleRate, probe.channels);
  }
}

}  // namespace
}  // namespace vek::parity
