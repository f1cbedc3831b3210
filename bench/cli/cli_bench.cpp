// Two measurements of vek as a user runs it, in one run:
//
//  1. `vek batch` over 8 one-minute WAV files with -j 1 and with -j 8; prints
//     the speed-up. Goal: at least 6 on 8 cores.
//  2. `vek encode` of a 10-minute WAV file against the lame program with the
//     same settings (`lame -b 128 -m j`); prints the ratio of their times.
//     Goal: vek no slower (a ratio of at most 1).
//
// Each timing is the best of `runs` (default 3). The WAV files are vek's
// example tune, 44.1 kHz stereo.
//
//   cli_bench [runs]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Timed {
  double seconds;
  vek::test::ProcessResult result;
};

Timed timed(const std::vector<std::string>& argv, const vek::test::ProcessOptions& options) {
  auto start = Clock::now();
  vek::test::ProcessResult r = vek::test::runProcess(argv, options);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (r.exitCode != 0) {
    std::fprintf(stderr, "%s failed (%d):\n%s%s", argv[0].c_str(), r.exitCode, r.out.c_str(), r.err.c_str());
    std::exit(1);
  }
  return {s, r};
}

double best(int runs, const std::vector<std::string>& argv, const vek::test::ProcessOptions& options,
            const std::string& cleanup = {}) {
  double b = 1e300;
  for (int i = 0; i < runs; ++i) {
    if (!cleanup.empty()) fs::remove_all(cleanup);
    b = std::min(b, timed(argv, options).seconds);
  }
  return b;
}

std::string findLame() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "lame";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  vek::test::TempDir dir;
  std::string tmp = dir.file("tmp");
  mkdir(tmp.c_str(), 0700);
  vek::test::ProcessOptions options{dir.path(), {{"TMPDIR", tmp}}};

  std::printf("writing the WAV files...\n");
  std::vector<std::string> batch1 = {VEK_PROGRAM, "batch", "--quiet", "-j", "1", "-o", "out"};
  std::vector<std::string> batch8 = {VEK_PROGRAM, "batch", "--quiet", "-j", "8", "-o", "out"};
  for (int i = 0; i < 8; ++i) {
    std::string name = "minute" + std::to_string(i) + ".wav";
    if (std::string e = vek::cli::writeExampleWav(dir.file(name), 60.0); !e.empty()) {
      std::fprintf(stderr, "%s\n", e.c_str());
      return 1;
    }
    batch1.push_back(name);
    batch8.push_back(name);
  }
  if (std::string e = vek::cli::writeExampleWav(dir.file("ten.wav"), 600.0); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  // A first run deploys the control's libraries, outside the timings.
  timed({VEK_PROGRAM, "encode", "--quiet", "minute0.wav", "warm.mp3"}, options);

  std::printf("machine: %u cores; best of %d runs\n", std::thread::hardware_concurrency(), runs);
  double one = best(runs, batch1, options, dir.file("out"));
  double eight = best(runs, batch8, options, dir.file("out"));
  std::printf("vek batch, 8 one-minute files: -j 1 %.2f s, -j 8 %.2f s, speed-up %.2f (goal: at least 6)\n", one, eight,
              one / eight);

  double vek =
      best(runs, {VEK_PROGRAM, "encode", "--quiet", "-b", "128", "-m", "joint", "ten.wav", "ten.mp3"}, options);
  std::string lame = findLame();
  if (lame.empty()) {
    std::printf("vek encode, 10-minute file: %.2f s; the lame program is not installed (scripts/deps)\n", vek);
    return 0;
  }
  double reference = best(runs, {lame, "--quiet", "-b", "128", "-m", "j", "ten.wav", "ten-lame.mp3"}, options);
  std::printf("vek encode, 10-minute file: vek %.2f s, lame -b 128 -m j %.2f s, ratio %.2f (goal: at most 1)\n", vek,
              reference, vek / reference);
  return 0;
}
