// Fuzz target: the encode job's input checks, CheckWavHeader and then
// SeekSampleData, on a file holding the input's bytes (in a private
// temporary folder, made once and removed at exit). A header that passes
// must carry the fields the job needs, reported as they stand; the sample
// data must start 8 bytes after the first "data" within the first 100 bytes,
// or at offset 60.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/wav_input.h"
#include "platform/file.h"
#include "platform/path_map.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

struct Scratch {
  std::string folder;
  std::string posix;
  std::string windows;
  Scratch() {
    folder = vek::fuzz::makeScratchFolder("vek-fuzz-wav");
    posix = folder + "/input.wav";
    windows = *vek::platform::toWindowsPath(posix);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

uint16_t u16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t u32(const uint8_t* b) { return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  {
    std::ofstream out(scratch.posix, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }

  int32_t channels = -7, sampleRate = -7;
  const int32_t status = vek::engine::CheckWavHeader(scratch.windows, channels, sampleRate);
  switch (status) {
    case 0: case 2: case 3: case 7: case 8: case 19: break;
    default: std::abort();  // 1 (cannot open) cannot happen here
  }
  if (status == 0) {
    uint8_t h[136] = {};
    std::memcpy(h, data, size < sizeof h ? size : sizeof h);
    const int16_t headerChannels = static_cast<int16_t>(u16(h + 22));
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || u16(h + 20) != 1 ||
        u16(h + 34) != 16 || (headerChannels != 1 && headerChannels != 2) || channels != headerChannels ||
        sampleRate != static_cast<int32_t>(u32(h + 24)) || !vek::engine::isAcceptedSampleRate(u32(h + 24))) {
      std::abort();
    }
  }

  vek::platform::File file = vek::platform::File::open(scratch.windows, vek::platform::File::Mode::Read);
  if (!file.isOpen()) std::abort();
  vek::engine::SeekSampleData(file);
  const int64_t at = file.tell();
  int64_t expected = 60;
  if (size >= 100) {
    for (size_t p = 0; p + 4 <= 100; ++p) {
      if (std::memcmp(data + p, "data", 4) == 0) {
        expected = static_cast<int64_t>(p) + 8;
        break;
      }
    }
  }
  if (at != expected) std::abort();
  return 0;
}
