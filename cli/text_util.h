// Small text helpers of the command-line program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::cli {

// Characters in a UTF-8 text: the control counts characters, not bytes, and
// each one becomes one byte in the engine's single-byte code page.
inline std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The text without the blanks at its end.
inline std::string trimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

}  // namespace vek::cli
