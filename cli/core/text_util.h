// Small text helpers of the command-line program.
#pragma once

#include <string>
#include <string_view>

namespace vek::cli {

// The text without the blanks at its end.
inline std::string trimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

}  // namespace vek::cli
