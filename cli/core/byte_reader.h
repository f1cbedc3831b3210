// vek's reader of little-endian file bytes (WAV headers): every read is
// checked, and a read past the end throws ByteOverrun, so a parser states its
// bounds once, where it catches. vek keeps its own: the engine's byte layer
// is no part of the control's public API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace vek::cli {

struct ByteOverrun : std::out_of_range {
  ByteOverrun() : std::out_of_range("read past the end of the bytes") {}
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  uint16_t u16le() {
    const auto b = take(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  int16_t s16le() { return static_cast<int16_t>(u16le()); }
  uint32_t u32le() {
    const auto b = take(4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  // True when the next bytes equal `text`; consumes them only then.
  bool match(std::string_view text) {
    if (remaining() < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (bytes_[pos_ + i] != static_cast<uint8_t>(text[i])) return false;
    }
    pos_ += text.size();
    return true;
  }
  void skip(std::size_t n) { take(n); }
  void seek(std::size_t position) {
    if (position > bytes_.size()) throw ByteOverrun();
    pos_ = position;
  }

 private:
  std::span<const uint8_t> take(std::size_t n) {
    if (n > remaining()) throw ByteOverrun();
    const auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vek::cli
