// See mp3_frames.h.
#include "cli/mp3/mp3_frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vek::cli {

namespace {

// Both tables are indexed by the header's four-bit rate field. Entry 0 is no real rate and 15 has
// no entry, so parseFrameHeader turns both away before the lookup.
constexpr int kBitratesMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBitratesLsf[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr uint32_t kRatesMpeg1[3] = {44100, 48000, 32000};

const int* bitrates(int version) { return version == 1 ? kBitratesMpeg1 : kBitratesLsf; }

// Whole bytes of an unpadded frame; the division drops the fraction. 128 kbps at 44100 Hz gives
// 18432000 / 44100 = 417, and a padded frame has 418.
uint32_t slotBytes(int version, int bitrateKbps, uint32_t sampleRate) {
  const uint32_t numerator = (version == 1 ? 144000u : 72000u) * static_cast<uint32_t>(bitrateKbps);
  return numerator / sampleRate;
}

constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

int FrameHeader::sideInfoBytes() const {
  if (version == 1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

std::optional<FrameHeader> parseFrameHeader(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (b[1] >> 3) & 3;
  const int layerBits = (b[1] >> 1) & 3;
  const int bitrateBits = b[2] >> 4;
  const int rateBits = (b[2] >> 2) & 3;
  // Reserved version and rate codes, layers other than III and rate code 15 are refused; so is
  // code 0 (free format), whose frame size the header does not tell.
  if (versionBits == 1 || layerBits != 1 || bitrateBits == 0 || bitrateBits == 15 || rateBits == 3) {
    return std::nullopt;
  }
  FrameHeader h;
  // 25 stands for MPEG 2.5. The bytes FF FB 90 00 come out as version 1, 128 kbps, 44100 Hz,
  // stereo, no CRC, 417 bytes.
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.crc = (b[1] & 1) == 0;
  h.bitrateKbps = bitrates(h.version)[bitrateBits];
  h.sampleRate = kRatesMpeg1[rateBits] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
  h.padding = ((b[2] >> 1) & 1) != 0;
  h.mono = (b[3] >> 6) == 3;
  h.size = slotBytes(h.version, h.bitrateKbps, h.sampleRate) + (h.padding ? 1 : 0);
  return h;
}

uint32_t frameBytes(const FrameHeader& like, int bitrateKbps) {
  return slotBytes(like.version, bitrateKbps, like.sampleRate);
}

// 0 means that the table lacks the rate; the search starts at 1 so that the zero entry is never a
// match.
int bitrateIndex(int version, int bitrateKbps) {
  const int* table = bitrates(version);
  for (int i = 1; i < 15; ++i) {
    if (table[i] == bitrateKbps) return i;
  }
  return 0;
}

// The index is not checked: it must be 0 to 14.
int bitrateAt(int version, int index) { return bitrates(version)[index]; }

std::string infoTagName(std::span<const uint8_t> frame) {
  auto header = parseFrameHeader(frame);
  if (!header) return {};
  // The tag follows the header and side information: byte 36 in MPEG-1 stereo, 21 in mono.
  const size_t at = 4 + static_cast<size_t>(header->sideInfoBytes());
  if (frame.size() < at + 4) return {};
  for (const char* name : {"Xing", "Info"}) {
    if (std::memcmp(frame.data() + at, name, 4) == 0) return name;
  }
  return {};
}

bool isInfoPlaceholder(std::span<const uint8_t> frame) {
  // A bare header is turned away here, since all_of over no bytes would be true.
  if (frame.size() <= 4 || !parseFrameHeader(frame)) return false;
  return std::all_of(frame.begin() + 4, frame.end(), [](uint8_t b) { return b == 0; });
}

GrowingStreamCount::~GrowingStreamCount() {
  if (fd_ >= 0) close(fd_);
}

uint64_t GrowingStreamCount::update() {
  if (broken_) return frames_;
  if (fd_ < 0) {
    // The encoder creates the file: until then there is nothing to count.
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return frames_;
  }
  std::array<uint8_t, 2048> frame{};  // the largest Layer III frame is 1441 bytes
  for (;;) {
    // Reads at offset_, which moves only past complete frames, so a header or frame still being
    // written is tried again at the next update.
    if (pread(fd_, frame.data(), 4, static_cast<off_t>(offset_)) != 4) return frames_;
    auto header = parseFrameHeader({frame.data(), 4});
    // The upper bound keeps the next read inside the array. After a bad header the following frame
    // cannot be located, so the count freezes for good.
    if (!header || header->size < 4 || header->size > frame.size()) {
      broken_ = true;
      return frames_;
    }
    // A frame counts once all of it is there.
    const ssize_t got = pread(fd_, frame.data(), header->size, static_cast<off_t>(offset_));
    if (got != static_cast<ssize_t>(header->size)) return frames_;
    const std::span<const uint8_t> bytes(frame.data(), header->size);
    // Only the first frame can be left out; a later one that is all zeros after its header still
    // counts.
    const bool info = first_ && (!infoTagName(bytes).empty() || isInfoPlaceholder(bytes));
    first_ = false;
    if (!info) ++frames_;
    offset_ += header->size;
  }
}

bool FrameReader::fill(size_t want) {
  if (end_ - begin_ >= want) return true;
  // Unread bytes move to the front, which overwrites frames handed out earlier; from here on
  // begin_ is 0 and end_ alone is the unread count.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < want && !eof_) {
    if (buffer_.size() < end_ + kReadBlock) buffer_.resize(end_ + kReadBlock);
    const int64_t got = read_(buffer_.data() + end_, kReadBlock);
    if (got < 0) {
      failed_ = true;
      return false;
    }
    if (got == 0) eof_ = true;
    end_ += static_cast<size_t>(got);
  }
  return end_ - begin_ >= want;
}

// Nullopt means either the end or a failure, and failed_ tells them apart. A failure is final.
std::optional<std::span<const uint8_t>> FrameReader::next() {
  if (failed_) return std::nullopt;
  if (!fill(4)) {
    // Fewer than four bytes left: the end, or a stray tail that is no frame.
    if (end_ != begin_) failed_ = true;
    return std::nullopt;
  }
  auto header = parseFrameHeader({buffer_.data() + begin_, 4});
  // This fill may move or reallocate the buffer, so the frame's address is taken only afterwards.
  // A last frame cut short counts as a failure.
  if (!header || !fill(header->size)) {
    failed_ = true;
    return std::nullopt;
  }
  header_ = *header;
  // The span points into buffer_ and holds only until the next call.
  std::span<const uint8_t> frame(buffer_.data() + begin_, header->size);
  begin_ += header->size;
  return frame;
}

}  // namespace vek::cli
