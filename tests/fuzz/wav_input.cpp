// Fuzz target: the encode job's input checks, CheckWavHeader and then
// SeekSampleData, on a file holding the input's bytes (in a private
// temporary folder, made once and removed at exit). A header that passes
// must be RIFF/WAVE and report one or two channels at an accepted rate; the
// sample data must start 8 bytes after a "data" chunk header whose size agrees
// with the length reported, or at offset 60 running to the end.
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

uint32_t u32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vek::fuzz::ScratchFile scratch("vek-fuzz-wav", "input.wav");
  scratch.hold(data, size);

  int32_t channels = -7, sampleRate = -7;
  const int32_t status = vek::engine::CheckWavHeader(scratch.windows, channels, sampleRate);
  switch (status) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 19: break;
    default: std::abort();  // 1 (cannot open) cannot happen here
  }
  if (status == 0) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0 ||
        (channels != 1 && channels != 2) || !vek::wav::isAcceptedRate(static_cast<uint32_t>(sampleRate))) {
      std::abort();
    }
  }

  vek::platform::File file = vek::platform::File::open(scratch.windows, vek::platform::File::Mode::Read);
  if (!file.isOpen()) std::abort();
  const int64_t length = vek::engine::SeekSampleData(file);
  const int64_t at = file.tell();
  const auto fileSize = static_cast<int64_t>(size);
  if (at == 60 && length == vek::engine::kSamplesToEndOfFile) return 0;  // no data chunk: the fallback
  if (at < 20 || at > fileSize || std::memcmp(data + at - 8, "data", 4) != 0) std::abort();
  const uint32_t declared = u32(data + at - 4);
  if (length == vek::engine::kSamplesToEndOfFile) {
    if (declared != 0 && declared != 0xFFFFFFFFu && at + int64_t{declared} <= fileSize) std::abort();
  } else if (length != int64_t{declared} || at + length > fileSize) {
    std::abort();
  }
  return 0;
}
