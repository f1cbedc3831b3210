// Fuzz target: the Info frame reader and writer. The input is a candidate
// first frame followed by the stream it describes (its first byte says where
// the frame ends). Reading its delay and padding must stay within the frame;
// a rebuilt frame must keep its size, its delay and every byte outside the
// fields that describe the stream, and carry a CRC that checks; a new frame
// built from the stream's first header must be a whole Info frame of its own
// header's size. The table-driven CRC must agree with the bit by bit one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "cli/mp3/info_frame.h"
#include "cli/mp3/mp3_frames.h"

namespace {

uint16_t crcBitByBit(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

uint16_t u16be(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Offsets in the tag, from its name on, of the fields a rebuild rewrites.
constexpr size_t kFrameCount = 8, kSeekTableEnd = 116, kPadding = 142, kTagCrc = 154, kTagEnd = 156;

bool rewritten(size_t offset, size_t tag) {
  if (offset < tag + kFrameCount) return false;
  const size_t t = offset - tag;
  return t < kSeekTableEnd || (t >= kPadding && t < kPadding + 2) || (t >= 148 && t < kTagEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t split = std::min(size - 3, size_t{data[0]} * 8);
  const int padding = (data[1] << 4 | data[2] >> 4) & 0xFFF;
  const std::span<const uint8_t> first(data + 3, split);
  const std::span<const uint8_t> rest(data + 3 + split, size - 3 - split);

  if (vek::cli::crc16(rest) != crcBitByBit(rest)) std::abort();

  vek::cli::StreamTally tally;
  for (size_t at = 0; at < rest.size(); at += 417) {
    const auto frame = rest.subspan(at, std::min<size_t>(417, rest.size() - at));
    tally.add(frame, 8 + frame[0]);
  }

  const auto gap = vek::cli::readDelayPadding(first);
  const auto rebuilt = vek::cli::rebuildInfoFrame(first, tally, padding);
  if (gap.has_value() != rebuilt.has_value()) std::abort();
  if (rebuilt) {
    if (rebuilt->size() != first.size()) std::abort();
    const auto header = vek::cli::parseFrameHeader(first);
    const size_t tag = 4 + static_cast<size_t>(header->sideInfoBytes());
    for (size_t i = 0; i < first.size(); ++i) {
      if (!rewritten(i, tag) && (*rebuilt)[i] != first[i]) std::abort();
    }
    const auto after = vek::cli::readDelayPadding(*rebuilt);
    if (!after || after->delay != gap->delay || after->padding != padding) std::abort();
    if (u16be(rebuilt->data() + tag + kTagCrc) != crcBitByBit({rebuilt->data(), tag + kTagCrc})) std::abort();
  }

  if (rest.size() >= 4) {
    const vek::cli::DelayPadding wanted{(data[2] & 0x0F) << 8 | data[1], padding};
    if (const auto built = vek::cli::buildInfoFrame(rest.first(4), tally, wanted)) {
      const auto header = vek::cli::parseFrameHeader(*built);
      if (!header || header->padding || header->size != built->size()) std::abort();
      if (vek::cli::infoTagName(*built) != "Info") std::abort();
      const auto read = vek::cli::readDelayPadding(*built);
      if (!read || read->delay != wanted.delay || read->padding != wanted.padding) std::abort();
    }
  }
  return 0;
}
