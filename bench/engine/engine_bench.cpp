// Encodes a generated 10-minute stereo 44.1 kHz WAV file through the engine
// (interface1, default settings: 128 kbit/s constant, joint stereo, normal
// quality, no bit reservoir) and with libmp3lame called directly on the same
// samples with the same settings, streaming the same chunks from the same
// file. The runs alternate which side goes first; the best wall time and the
// best process CPU time of each side are printed with their ratios (CPU time
// is the steadier figure on a shared machine), and whether both wrote the
// same bytes. Goal: the engine within 3% of libmp3lame.
//
//   engine_bench [minutes] [runs]
#include <dlfcn.h>
#include <lame/lame.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using Interface1 = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timing {
  double wall = 1e300;
  double cpu = 1e300;
};

// Runs `encode` and keeps the best wall and CPU times in `best`.
template <typename Fn>
void measure(Timing& best, Fn encode) {
  const double cpu = processCpuSeconds();
  const double wall = encode();
  best.wall = std::min(best.wall, wall);
  best.cpu = std::min(best.cpu, processCpuSeconds() - cpu);
}

double throughEngine(Interface1 interface1, const std::string& wav, const std::string& mp3) {
  const auto start = Clock::now();
  if (interface1("passfiles", reinterpret_cast<intptr_t>(wav.c_str()), reinterpret_cast<intptr_t>(mp3.c_str()), 0) !=
      0) {
    std::fprintf(stderr, "passfiles refused\n");
    std::exit(1);
  }
  int32_t state;
  // A poll every 5 ms, as a host's timer would: the end is seen within 0.1% of
  // a run of several seconds.
  while ((state = interface1("intreturn", 0, 0, 0)) == 1000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double seconds = secondsSince(start);
  if (state != 0) {
    std::fprintf(stderr, "the engine's job ended with %d\n", state);
    std::exit(1);
  }
  return seconds;
}

double direct(const std::string& wav, const std::string& mp3) {
  const auto start = Clock::now();
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_disable_reservoir(lame, 1);
  lame_set_original(lame, 1);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  if (lame_init_params(lame) != 0) std::exit(1);
  const int frameSamples = lame_get_framesize(lame);
  const size_t words = static_cast<size_t>(frameSamples) * 2;
  const size_t mp3Size = static_cast<size_t>(frameSamples + (frameSamples + 3) / 4 + 7200);
  std::vector<int16_t> pcm(2 * words);
  std::vector<unsigned char> out(2 * mp3Size);

  auto in = vek::platform::File::openPosix(wav, vek::platform::File::Mode::Read);
  auto outFile = vek::platform::File::openPosix(mp3, vek::platform::File::Mode::CreateTruncate);
  in.seek(44);
  for (;;) {
    const int64_t got = in.read(pcm.data(), words * 2);
    if (got <= 0) break;
    const int n = lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(got / 4), out.data(),
                                                 static_cast<int>(mp3Size));
    if (n < 0 || !outFile.writeAll(out.data(), static_cast<size_t>(n))) std::exit(1);
  }
  const int n = lame_encode_flush(lame, out.data(), static_cast<int>(mp3Size));
  if (n < 0 || !outFile.writeAll(out.data(), static_cast<size_t>(n)) || !outFile.close()) std::exit(1);
  lame_close(lame);
  return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  vek::test::TempDir dir;
  vek::test::ScopedTmpdir tmpdir(dir.path());
  fs::create_directory(dir.file("VekSoftware"));
  fs::permissions(dir.file("VekSoftware"), fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(VEK_ENCODER_LIBRARY, dir.file("VekSoftware/zoraz3ada100.dll"));

  const auto frames = static_cast<size_t>(minutes * 60 * 44100);
  vek::test::writeToneWav(dir.file("in.wav"), 2, 44100, frames);
  std::printf("input: %.1f minutes, stereo, 44.1 kHz, %.1f MB\n", minutes, fs::file_size(dir.file("in.wav")) / 1e6);

  void* engine = ::dlopen(VEK_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 1;
  }
  auto interface1 = reinterpret_cast<Interface1>(::dlsym(engine, "interface1"));

  Timing engineTime;
  Timing directTime;
  auto runEngine = [&] { return throughEngine(interface1, dir.windows("in.wav"), dir.windows("engine.mp3")); };
  auto runDirect = [&] { return direct(dir.file("in.wav"), dir.file("direct.mp3")); };
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      measure(engineTime, runEngine);
      measure(directTime, runDirect);
    } else {
      measure(directTime, runDirect);
      measure(engineTime, runEngine);
    }
  }
  std::printf("best of %d runs            wall s    CPU s\n", runs);
  std::printf("engine through interface1: %7.3f  %7.3f\n", engineTime.wall, engineTime.cpu);
  std::printf("libmp3lame directly:       %7.3f  %7.3f\n", directTime.wall, directTime.cpu);
  std::printf("ratio engine / direct:     %7.4f  %7.4f\n", engineTime.wall / directTime.wall,
              engineTime.cpu / directTime.cpu);
  std::printf("same MP3 bytes:            %s\n",
              vek::test::filesEqual(dir.file("engine.mp3"), dir.file("direct.mp3")) ? "yes" : "no");
  ::dlclose(engine);
  return 0;
}
