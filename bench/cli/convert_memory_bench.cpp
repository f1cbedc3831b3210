// The memory of converting an input whose rate the engine does not take:
// the peak resident set of a process that does nothing but the conversion
// vek does before an encode, for the ratios that stretch it most:
//
//   1000 Hz to 8000 Hz    the widest upsampling vek accepts (x8)
//   192 kHz to 48 kHz     a high-rate master (/4), 24-bit FLAC
//   1 Hz to 8000 Hz       the resampler alone, at a ratio vek refuses to take
//                         (x8000), to show its memory does not follow the ratio
//
// Each case runs in a fresh process (this program again), so the figure is
// the conversion's own; an idle process gives the floor. Also prints a hash
// of each converted file, so that a change of the conversion that alters
// its bytes shows. Goal: every case under 100 MB.
//
//   cli_convert_memory_bench [minutes]
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/input/audio_convert.h"
#include "cli/input/audio_input.h"
#include "tests/cli/audio_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// FNV-1a over the file, to tell one conversion's bytes from another's.
uint64_t fileHash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t h = 0xcbf29ce484222325ULL;
  std::vector<char> block(1 << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h = (h ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) * 0x100000001b3ULL;
    }
  }
  return h;
}

// In the child: the conversion as vek does it (`vek` mode), or the
// converter called directly, past the input's checks (`raw` mode). Prints
// the hash and size of what it made.
int convertHere(const std::string& mode, const std::string& source) {
  if (mode == "idle") return 0;
  std::string made = source + ".out.wav";
  if (mode == "vek") {
    vek::cli::PrivateTempDir temp;
    vek::cli::InputResult r = vek::cli::prepareInput(source, source, temp, "input");
    if (auto* failure = std::get_if<vek::cli::InputFailure>(&r)) {
      std::fprintf(stderr, "conversion failed: %s\n", failure->message.c_str());
      return 1;
    }
    std::filesystem::copy_file(std::get<vek::cli::PreparedInput>(r).path, made,
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    SF_INFO info{};
    SNDFILE* f = sf_open(source.c_str(), SFM_READ, &info);
    int fd = open(made.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (!f || fd < 0) return 1;
    vek::cli::ConversionFailure failure = vek::cli::convertToEngineWav(source, f, info, fd);
    close(fd);
    sf_close(f);
    if (failure) {
      std::fprintf(stderr, "conversion failed: %s\n", failure.reason.c_str());
      return 1;
    }
  }
  std::printf("%016llx %10llu", static_cast<unsigned long long>(fileHash(made)),
              static_cast<unsigned long long>(std::filesystem::file_size(made)));
  std::fflush(stdout);
  std::filesystem::remove(made);
  return 0;
}

// Runs this program on one case and returns its peak resident set in MB.
double peakMegabytes(const char* self, const std::string& mode, const std::string& source) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    execl(self, self, "--child", mode.c_str(), source.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s case failed\n", mode.c_str());
    std::exit(1);
  }
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
}

void make(const std::string& path, const vek::test::ToneFile& file) {
  if (std::string why = vek::test::writeTones(path, file); !why.empty()) {
    std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), why.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return convertHere(argv[2], argv[3]);
  double minutes = argc > 1 ? std::atof(argv[1]) : 5.0;
  vek::test::TempDir dir;
  std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);

  struct Case {
    const char* what;
    const char* mode;
    std::string path;
    vek::test::ToneFile file;
  };
  const double s = minutes * 60;
  const Case cases[] = {
      {"1000 Hz stereo 16-bit WAV to 8000 Hz",
       "vek",
       dir.file("low.wav"),
       {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 2, s}},
      {"192 kHz stereo 24-bit FLAC to 48 kHz",
       "vek",
       dir.file("high.flac"),
       {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 192000, 2, s}},
      {"1 Hz mono WAV to 8000 Hz (converter alone)",
       "raw",
       dir.file("one.wav"),
       {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 5000}},
  };
  std::printf("peak resident set of a conversion, %.0f minutes of audio (MB; hash and size of the 16-bit copy)\n",
              minutes);
  std::printf("  %-46s %7.1f\n", "an idle process", peakMegabytes(argv[0], "idle", ""));
  for (const Case& c : cases) {
    make(c.path, c.file);
    std::printf("  %-46s ", c.what);
    double mb = peakMegabytes(argv[0], c.mode, c.path);
    std::printf(" %7.1f\n", mb);
    std::filesystem::remove(c.path);
  }
  std::printf("  goal: under 100 MB each\n");
  return 0;
}
