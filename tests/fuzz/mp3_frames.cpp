// Fuzz target: the MP3 frame reader. The input's first byte sets the sizes
// the reader's source hands out (so short reads are exercised), the rest is
// the stream. The frames read must be the stream's bytes in order, each one
// the size its header gives; the reader fails exactly when bytes that are no
// whole frame remain. The counter of a growing file must count the same whole
// frames, less a first info frame or its placeholder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cli/mp3/mp3_frames.h"
#include "tests/fuzz/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const vek::fuzz::ScratchFile scratch("vek-fuzz-mp3", "stream.mp3");
  const size_t step = size_t{data[0]} * 7 + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  size_t served = 0;
  vek::cli::FrameReader reader([&](void* buffer, size_t n) -> int64_t {
    const size_t give = std::min({n, step, stream.size() - served});
    std::memcpy(buffer, stream.data() + served, give);
    served += give;
    return static_cast<int64_t>(give);
  });
  size_t at = 0;
  uint64_t frames = 0;
  bool firstIsInfo = false;
  while (auto frame = reader.next()) {
    const auto header = vek::cli::parseFrameHeader(*frame);
    if (!header || header->size != frame->size() || reader.header().size != frame->size()) std::abort();
    if (at + frame->size() > stream.size() || std::memcmp(frame->data(), stream.data() + at, frame->size()) != 0) {
      std::abort();
    }
    if (frames == 0) firstIsInfo = !vek::cli::infoTagName(*frame).empty() || vek::cli::isInfoPlaceholder(*frame);
    at += frame->size();
    ++frames;
  }
  if (reader.failed() != (at != stream.size())) std::abort();

  scratch.hold(stream.data(), stream.size());
  vek::cli::GrowingStreamCount count(scratch.posix);
  const uint64_t counted = count.update();
  if (counted != frames - (firstIsInfo ? 1 : 0)) std::abort();
  return 0;
}
