// The UTF-8 decoder behind code_page.h's helpers, for the code page
// backends (platform's own).
#pragma once

#include <cstddef>
#include <string_view>

namespace vek::platform {

// What decodeUtf8 gives for an invalid sequence.
inline constexpr char32_t kUndefined = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[i]; advances i. kUndefined for an invalid
// sequence (one byte is consumed).
char32_t decodeUtf8(std::string_view text, std::size_t& i);

}  // namespace vek::platform
