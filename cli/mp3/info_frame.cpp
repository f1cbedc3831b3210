// See info_frame.h.
#include "cli/mp3/info_frame.h"

#include <cmath>
#include <cstring>

#include "platform/byte_io.h"

namespace vek::cli {

namespace {

// Offsets in the tag, from its name ("Xing"/"Info") on.
constexpr size_t kFlags = 4;
constexpr size_t kFrameCount = 8;
constexpr size_t kByteCount = 12;
constexpr size_t kSeekTable = 16;
constexpr size_t kQuality = 116;
constexpr size_t kEncoderName = 120;
constexpr size_t kRevisionMethod = 129;
constexpr size_t kEncodingFlags = 139;
constexpr size_t kBitrate = 140;
constexpr size_t kDelayPadding = 141;
constexpr size_t kMusicLength = 148;
constexpr size_t kMusicCrc = 152;
constexpr size_t kTagCrc = 154;
constexpr size_t kTagEnd = 156;

constexpr uint32_t kAllFields = 0x0F;  // frames, bytes, seek table, quality
constexpr int kBagSize = 400;
constexpr char kEncoderNameText[9] = {'L', 'A', 'M', 'E', '3', '.', '1', '0', '0'};

// Eight tables, for eight bytes a step: entry[k][n] is what byte n followed
// by k zero bytes adds to the CRC (the stream's CRC runs over every byte of
// a joined stream, megabytes, while the whole run takes a few tenths of a
// second).
struct CrcTable {
  uint16_t entry[8][256];
  constexpr CrcTable() : entry() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
      entry[0][i] = c;
    }
    for (int k = 1; k < 8; ++k) {
      for (int i = 0; i < 256; ++i) {
        const uint16_t before = entry[k - 1][i];
        entry[k][i] = static_cast<uint16_t>((before >> 8) ^ entry[0][before & 0xFF]);
      }
    }
  }
};
constexpr CrcTable kCrcTable;

// Where the tag of an info frame starts, when the frame has room for all of it.
std::optional<size_t> tagStart(std::span<const uint8_t> frame) {
  auto header = parseFrameHeader(frame);
  if (!header || header->crc || infoTagName(frame).empty()) return std::nullopt;
  const size_t at = 4 + static_cast<size_t>(header->sideInfoBytes());
  if (frame.size() < at + kTagEnd) return std::nullopt;
  return at;
}

// Fills the fields that describe the stream, then the frame's own CRC.
void describeStream(std::vector<uint8_t>& frame, size_t tag, const StreamTally& tally, int padding) {
  uint8_t* t = frame.data() + tag;
  const uint64_t streamBytes = tally.bytes() + frame.size();
  platform::storeU32be(frame, tag + kFrameCount, tally.frames());
  platform::storeU32be(frame, tag + kByteCount, static_cast<uint32_t>(streamBytes));
  const auto table = tally.seekTable();
  std::memcpy(t + kSeekTable, table.data(), table.size());
  t[kDelayPadding + 1] = static_cast<uint8_t>((t[kDelayPadding + 1] & 0xF0) | ((padding >> 8) & 0x0F));
  t[kDelayPadding + 2] = static_cast<uint8_t>(padding);
  platform::storeU32be(frame, tag + kMusicLength, static_cast<uint32_t>(streamBytes));
  platform::storeU16be(frame, tag + kMusicCrc, tally.musicCrc());
  platform::storeU16be(frame, tag + kTagCrc, crc16({frame.data(), tag + kTagCrc}));
}

}  // namespace

uint16_t crc16(std::span<const uint8_t> bytes, uint16_t crc) {
  const auto& t = kCrcTable.entry;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const unsigned x = crc ^ (p[0] | (unsigned{p[1]} << 8));
    crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                                t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; --n, ++p) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
  return crc;
}

StreamTally::StreamTally() : bag_(kBagSize, 0) {}

void StreamTally::add(std::span<const uint8_t> frame, int bitrateKbps) {
  ++frames_;
  bytes_ += frame.size();
  musicCrc_ = crc16(frame, musicCrc_);
  sum_ += bitrateKbps;
  if (++seen_ < want_) return;
  if (pos_ < kBagSize) {
    bag_[static_cast<size_t>(pos_++)] = sum_;
    seen_ = 0;
  }
  if (pos_ == kBagSize) {
    for (int i = 1; i < kBagSize; i += 2) bag_[static_cast<size_t>(i / 2)] = bag_[static_cast<size_t>(i)];
    want_ *= 2;
    pos_ /= 2;
  }
}

std::array<uint8_t, 100> StreamTally::seekTable() const {
  std::array<uint8_t, 100> table{};
  if (pos_ <= 0) return table;
  // Single-precision steps as libmp3lame takes them, so the entries agree
  // with its own to the last rounding.
  for (int i = 1; i < 100; ++i) {
    const float j = static_cast<float>(i) / 100.0f;
    int index = static_cast<int>(std::floor(j * static_cast<float>(pos_)));
    if (index > pos_ - 1) index = pos_ - 1;
    const float act = static_cast<float>(bag_[static_cast<size_t>(index)]);
    const float sum = static_cast<float>(sum_);
    int point = static_cast<int>(256.0 * act / sum);
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(point > 255 ? 255 : point);
  }
  return table;
}

std::optional<DelayPadding> readDelayPadding(std::span<const uint8_t> frame) {
  auto tag = tagStart(frame);
  if (!tag) return std::nullopt;
  const uint8_t* d = frame.data() + *tag + kDelayPadding;
  return DelayPadding{(d[0] << 4) | (d[1] >> 4), ((d[1] & 0x0F) << 8) | d[2]};
}

std::optional<std::vector<uint8_t>> rebuildInfoFrame(std::span<const uint8_t> firstFrame, const StreamTally& tally,
                                                     int padding) {
  auto tag = tagStart(firstFrame);
  if (!tag) return std::nullopt;
  std::vector<uint8_t> frame(firstFrame.begin(), firstFrame.end());
  describeStream(frame, *tag, tally, padding);
  return frame;
}

std::optional<std::vector<uint8_t>> buildInfoFrame(std::span<const uint8_t> audioHeader, const StreamTally& tally,
                                                   DelayPadding gap) {
  auto audio = parseFrameHeader(audioHeader);
  if (!audio || audio->crc) return std::nullopt;
  const size_t tag = 4 + static_cast<size_t>(audio->sideInfoBytes());
  // The stream's own rate, or the next one up where its frame is too small.
  int index = bitrateIndex(audio->version, audio->bitrateKbps);
  FrameHeader shape = *audio;
  while (index != 0 && frameBytes(shape, shape.bitrateKbps) < tag + kTagEnd) {
    index = index < 14 ? index + 1 : 0;
    if (index != 0) shape.bitrateKbps = bitrateAt(audio->version, index);
  }
  if (index == 0) return std::nullopt;
  const int bitrate = shape.bitrateKbps;
  std::vector<uint8_t> frame(frameBytes(*audio, bitrate), 0);
  // The audio frame's header with the tag frame's rate, no padding, and the
  // mode extension cleared; the protection bit as in the stream.
  frame[0] = 0xFF;
  frame[1] = audioHeader[1];
  frame[2] = static_cast<uint8_t>((bitrateIndex(audio->version, bitrate) << 4) | (audioHeader[2] & 0x0D));
  frame[3] = static_cast<uint8_t>(audioHeader[3] & 0xCF);
  uint8_t* t = frame.data() + tag;
  std::memcpy(t, "Info", 4);
  platform::storeU32be(frame, tag + kFlags, kAllFields);
  platform::storeU32be(frame, tag + kQuality, 0);
  std::memcpy(t + kEncoderName, kEncoderNameText, sizeof kEncoderNameText);
  t[kRevisionMethod] = 1;  // revision 0, constant bit rate
  t[kEncodingFlags] = 0;
  t[kBitrate] = static_cast<uint8_t>(audio->bitrateKbps > 255 ? 255 : audio->bitrateKbps);
  t[kDelayPadding] = static_cast<uint8_t>(gap.delay >> 4);
  t[kDelayPadding + 1] = static_cast<uint8_t>((gap.delay & 0x0F) << 4);
  describeStream(frame, tag, tally, gap.padding);
  return frame;
}

}  // namespace vek::cli
