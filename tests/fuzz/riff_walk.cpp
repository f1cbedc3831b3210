// Fuzz target: the CLI's walks over a WAV file's RIFF chunks, on a file
// holding the input's bytes: the engine's header checks as vek repeats them
// and their explanation, the test whether the engine takes the file as it
// is, and the format and length shown to the user. Whatever they accept must be a RIFF/WAVE file
// (whose header passes, for the engine's), and the samples they find must lie
// inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/input/native_wav.h"
#include "cli/input/wav_file.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool isRiffWave(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vek::fuzz::ScratchFile scratch("vek-fuzz-riff", "input.wav");
  scratch.hold(data, size);
  const bool headerPasses = vek::cli::engineHeaderPasses(scratch.posix);
  if (headerPasses && !isRiffWave(data, size)) std::abort();
  // A refusal is explained exactly when the header is refused.
  if (vek::cli::explainEngineRefusal(scratch.posix).has_value() == headerPasses) std::abort();

  // What goes to the engine untouched passes its header checks and holds a
  // format chunk and a non-empty data chunk the walk found inside the file.
  if (vek::cli::engineTakesAsIs(scratch.posix)) {
    if (!headerPasses || size < 44) std::abort();
  }

  if (const auto info = vek::cli::readWavInfo(scratch.posix)) {
    if (!isRiffWave(data, size) || info->dataBytes > size - 20) std::abort();
  }

  return 0;
}
