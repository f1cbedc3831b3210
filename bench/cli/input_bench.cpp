// What converting an input costs in `vek encode`: a 10-minute 24-bit 48 kHz
// FLAC file against the same audio as a 16-bit WAV file, which the engine
// takes as it is (vek's own 16-bit rendering of the FLAC, so that the encoder
// gets the very same samples both ways). Prints both wall times (best of `runs`), the conversion
// alone (decoding, dither, writing the 16-bit copy, timed in-process), and
// the conversion's share of the FLAC encode's wall time. Goal: under 10%.
//
//   cli_input_bench [runs] [minutes]
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/input/audio_input.h"
#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/temp_dir.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The example tune at 48 kHz as a 24-bit FLAC whose low 8 bits carry faint
// noise (as a real 24-bit master does; all zeros there would let FLAC
// shortcut the decoding). `wav` is scratch.
void makeFlac(const std::string& wav, const std::string& flac, double length) {
  if (!vek::cli::writeExampleWav(wav, length, {48000, 2}).empty()) std::exit(1);
  SF_INFO in{};
  SNDFILE* src = sf_open(wav.c_str(), SFM_READ, &in);
  SF_INFO out{};
  out.samplerate = 48000;
  out.channels = 2;
  out.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  SNDFILE* dst = sf_open(flac.c_str(), SFM_WRITE, &out);
  if (!src || !dst) {
    std::fprintf(stderr, "cannot make the inputs: %s\n", sf_strerror(nullptr));
    std::exit(1);
  }
  std::mt19937 noise(1);
  std::uniform_int_distribution<int> low(-128, 127);
  std::vector<short> block(8192 * 2);
  std::vector<int> wide(block.size());
  for (sf_count_t n; (n = sf_readf_short(src, block.data(), 8192)) > 0;) {
    for (sf_count_t i = 0; i < n * 2; ++i) wide[i] = (block[i] * 256 + low(noise)) * 256;
    sf_writef_int(dst, wide.data(), n);
  }
  sf_close(src);
  sf_close(dst);
}

double bestEncode(int runs, const std::string& input, const vek::test::ProcessOptions& options) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    vek::test::ProcessResult r = vek::test::runProcess({VEK_PROGRAM, "encode", "--quiet", input, "out.mp3"}, options);
    double s = seconds(start);
    if (r.exitCode != 0) {
      std::fprintf(stderr, "vek encode %s failed (%d): %s\n", input.c_str(), r.exitCode, r.err.c_str());
      std::exit(1);
    }
    best = std::min(best, s);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  double minutes = argc > 2 ? std::atof(argv[2]) : 10.0;
  vek::test::TempDir dir;
  std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string wav = dir.file("tune.wav"), flac = dir.file("tune.flac");
  makeFlac(wav, flac, minutes * 60);
  vek::test::ProcessOptions options{dir.path(), {{"TMPDIR", tmp}}};

  // The conversion alone, as vek does it before the encode.
  double convert = 1e300;
  for (int i = 0; i < runs; ++i) {
    vek::cli::PrivateTempDir temp;
    auto start = Clock::now();
    vek::cli::InputResult r = vek::cli::prepareInput(flac, "tune.flac", temp, "input");
    double s = seconds(start);
    if (!std::holds_alternative<vek::cli::PreparedInput>(r)) {
      std::fprintf(stderr, "conversion failed: %s\n", std::get<vek::cli::InputFailure>(r).message.c_str());
      return 1;
    }
    convert = std::min(convert, s);
    std::filesystem::copy_file(std::get<vek::cli::PreparedInput>(r).path, wav,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // In turns, so that a busy spell of the machine hits both alike.
  double wavWall = 1e300, flacWall = 1e300;
  for (int i = 0; i < runs; ++i) {
    wavWall = std::min(wavWall, bestEncode(1, wav, options));
    flacWall = std::min(flacWall, bestEncode(1, flac, options));
  }

  std::printf("%.0f minutes of 48 kHz stereo, best of %d\n", minutes, runs);
  std::printf("  vek encode, 16-bit WAV (passed on):     %7.2f s\n", wavWall);
  std::printf("  vek encode, 24-bit FLAC (converted):    %7.2f s\n", flacWall);
  std::printf("  the conversion alone (in-process):      %7.2f s\n", convert);
  std::printf("  conversion share of the FLAC wall time: %6.1f %% (by the conversion alone)\n",
              100.0 * convert / flacWall);
  std::printf("                                          %6.1f %% (by the difference of the walls)\n",
              100.0 * (flacWall - wavWall) / flacWall);
  std::printf("  goal: under 10 %%\n");
  return 0;
}
