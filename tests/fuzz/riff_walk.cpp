// Fuzz target: the CLI's walks over a WAV file's RIFF chunks, on a file
// holding the input's bytes: the engine's header checks as vek repeats them,
// the test whether the engine takes the file as it is, the format and length
// shown to the user, and the samples a split encode cuts into segments.
// Whatever they accept must be a RIFF/WAVE file whose header passes, and the
// samples they find must lie inside the file, after a "data" chunk header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cli/input/native_wav.h"
#include "cli/input/wav_file.h"
#include "cli/split/segment_source.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool isRiffWave(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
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
  }

  if (const auto info = vek::cli::readWavInfo(scratch.posix)) {
    if (!isRiffWave(data, size) || info->dataBytes > size - 20) std::abort();
  }

  if (const auto source = vek::cli::locateSplittableSamples(scratch.posix)) {
    const uint64_t at = source->dataOffset;
    if (!headerPasses || at < 28 || at > size || std::memcmp(data + at - 8, "data", 4) != 0) std::abort();
    if (at + source->sampleFrames * source->frameBytes() > size) std::abort();
  }
  return 0;
}
