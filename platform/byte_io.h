// Reading and writing file bytes by width and byte order.
//
// ByteReader's reads fail loudly: a read past the end throws ByteOverrun
// instead of clamping, so a parser states its bounds once, at the place that
// catches. No struct is ever cast over file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vek::platform {

struct ByteOverrun : std::out_of_range {
  ByteOverrun() : std::out_of_range("read past the end of the bytes") {}
};

struct Synchsafe {
  uint32_t value;  // the 28-bit value of the low 7 bits of each byte
  bool clean;      // no byte had its top bit set
};

// The largest number four synchsafe bytes hold (28 bits).
inline constexpr uint32_t kSynchsafe28Max = 0x0FFFFFFF;

// Decodes four synchsafe bytes (ID3v2 sizes), most significant first.
constexpr Synchsafe decodeSynchsafe28(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return {
      (uint32_t{b0 & 0x7Fu} << 21) | (uint32_t{b1 & 0x7Fu} << 14) | (uint32_t{b2 & 0x7Fu} << 7) | uint32_t{b3 & 0x7Fu},
      ((b0 | b1 | b2 | b3) & 0x80) == 0};
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  uint8_t u8() { return take(1)[0]; }
  uint16_t u16le() {
    auto b = take(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  int16_t s16le() { return static_cast<int16_t>(u16le()); }
  uint32_t u32le() {
    auto b = take(4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  uint32_t u32be() {
    auto b = take(4);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  }
  Synchsafe synchsafe28() {
    auto b = take(4);
    return decodeSynchsafe28(b[0], b[1], b[2], b[3]);
  }
  std::span<const uint8_t> bytes(size_t n) { return take(n); }
  // True when the next bytes equal `text`; consumes them only then.
  bool match(std::string_view text) {
    if (remaining() < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (bytes_[pos_ + i] != static_cast<uint8_t>(text[i])) return false;
    }
    pos_ += text.size();
    return true;
  }
  void skip(size_t n) { take(n); }
  void seek(size_t position) {
    if (position > bytes_.size()) throw ByteOverrun();
    pos_ = position;
  }

 private:
  std::span<const uint8_t> take(size_t n) {
    if (n > remaining()) throw ByteOverrun();
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void putU8(uint8_t v) { out_.push_back(v); }
  void putU16le(uint16_t v) {
    putU8(static_cast<uint8_t>(v));
    putU8(static_cast<uint8_t>(v >> 8));
  }
  void putU32le(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) putU8(static_cast<uint8_t>(v >> shift));
  }
  void putU32be(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) putU8(static_cast<uint8_t>(v >> shift));
  }
  // v in four bytes of 7 bits each. A value above kSynchsafe28Max has no
  // such form: it is refused, nothing is written, and the result is false.
  [[nodiscard]] bool putSynchsafe28(uint32_t v) {
    if (v > kSynchsafe28Max) return false;
    for (int shift = 21; shift >= 0; shift -= 7) putU8(static_cast<uint8_t>((v >> shift) & 0x7F));
    return true;
  }
  void putBytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void putText(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
  void putZeros(size_t n) { out_.insert(out_.end(), n, uint8_t{0}); }

 private:
  std::vector<uint8_t>& out_;
};

// Writes over bytes already in place (a header filled in after its body),
// by offset into `out`; bytes that do not fit throw ByteOverrun, and nothing
// is written then.
inline void storeU16le(std::span<uint8_t> out, size_t at, uint16_t v) {
  if (at > out.size() || out.size() - at < 2) throw ByteOverrun();
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void storeU16be(std::span<uint8_t> out, size_t at, uint16_t v) {
  if (at > out.size() || out.size() - at < 2) throw ByteOverrun();
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}
inline void storeU32be(std::span<uint8_t> out, size_t at, uint32_t v) {
  storeU16be(out, at, static_cast<uint16_t>(v >> 16));
  storeU16be(out, at + 2, static_cast<uint16_t>(v));
}

}  // namespace vek::platform
