// The text encodings of ID3v2 frame bodies: 0 ISO-8859-1, 1 UTF-16 with byte
// order mark, 2 UTF-16BE (2.4), 3 UTF-8 (2.4).
//
// The engine speaks the ANSI code page (platform/code_page.h): texts of every
// encoding are decoded to characters and then turned into the page, where,
// under a single-byte page, characters it lacks become '?'. Terminators (one
// 0x00, or 0x00 0x00 in UTF-16) become U+0000 and then a single 0x00, so that
// the layout of a body survives the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek::tags {

enum TextEncoding : uint8_t { kLatin1 = 0, kUtf16 = 1, kUtf16Be = 2, kUtf8 = 3 };

// True for the encodings that are decoded rather than taken byte for byte.
constexpr bool isUnicodeEncoding(uint8_t encoding) { return encoding >= kUtf16 && encoding <= kUtf8; }

// The code points of `bytes` in `encoding` (1 to 3). Every string may start
// with byte order marks, which are dropped; in UTF-16 the last one decides
// the byte order, and a string without one keeps the order of the string
// before it (at first: little-endian for encoding 1, the common writers'
// order, big-endian for encoding 2). A broken sequence, a lone surrogate or
// an odd trailing byte gives U+FFFD.
std::u32string decodeUnicode(uint8_t encoding, std::span<const uint8_t> bytes);

// Code points as UTF-8 (U+0000 stays 0x00).
std::string toUtf8(const std::u32string& text);

// True when every character is in ISO-8859-1 (U+0000 to U+00FF).
bool isLatin1(std::u32string_view text);

// The ISO-8859-1 bytes of a text, each character outside ISO-8859-1 written
// as the percent-encoded bytes of its UTF-8 form.
std::string percentEncodeBeyondLatin1(std::u32string_view text);

// The offset just after the first terminator of `bytes` in `encoding`
// (0x00, or an aligned 0x00 0x00 in UTF-16), or npos when there is none.
std::size_t afterTerminator(uint8_t encoding, std::span<const uint8_t> bytes);

// Code points as UTF-16 with a little-endian byte order mark: every string
// between U+0000 terminators gets its own mark, terminators become 0x00 0x00,
// and a final empty string after the last terminator is left out.
std::vector<uint8_t> encodeUtf16WithBom(const std::u32string& text);

}  // namespace vek::tags
