// Fuzz target: the CLI's walks over a WAV file's RIFF chunks, on a file
// holding the input's bytes: the engine's header checks as vek repeats them,
// the test whether the engine takes the file as it is, and the format and
// length shown to the user. Whatever they accept must be a RIFF/WAVE file
// (whose header passes, for the engine's), and the samples they find must lie
// inside the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cli/input/native_wav.h"
#include "cli/input/wav_file.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool isRiffWave(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

uint32_t u32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vek::fuzz::ScratchFile scratch("vek-fuzz-riff", "input.wav");
  scratch.hold(data, size);
  const bool headerPasses = !vek::cli::engineHeaderRefusal({data, size}).has_value();
  if (headerPasses && !isRiffWave(data, size)) std::abort();
  if (vek::cli::engineHeaderPasses(scratch.posix) != headerPasses) std::abort();

  if (vek::cli::engineTakesAsIs(scratch.posix)) {
    if (!headerPasses || size < 44 || std::memcmp(data + 12, "fmt ", 4) != 0) std::abort();
    // The engine takes the first "data" in the first 100 bytes as the samples,
    // to the end of the file: that must be the chunk, running to the end.
    const uint64_t at = std::search(data, data + std::min<size_t>(size, 100), "data", "data" + 4) - data;
    if (at + 8 > size || at + 8 + u32(data + at + 4) < size) std::abort();
  }

  if (const auto info = vek::cli::readWavInfo(scratch.posix)) {
    if (!isRiffWave(data, size) || info->dataBytes > size - 20) std::abort();
  }

  return 0;
}
