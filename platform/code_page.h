// The system's ANSI code page: the single-byte encoding of every text that
// crosses the engine's entry point and of every Windows path.
//
// ISO-8859-1 (Latin-1) unless VEK_ANSI_CODEPAGE names another single-byte,
// ASCII-compatible code page that iconv knows (for example CP1252); a name
// iconv does not know, or a multi-byte encoding, falls back to Latin-1.
// Latin-1 is what ID3's encoding byte 0 and every ID3v1 reader assume.
//
// The control's strings are UTF-8. Characters the code page lacks, and bytes
// that are not valid UTF-8, become '?', as Windows' default character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::platform {

std::string toAnsi(std::string_view utf8);
std::string fromAnsi(std::string_view ansi);

// The number of Unicode characters in a UTF-8 text (an invalid byte counts as
// one character, as toAnsi turns it into one '?').
std::size_t utf8Length(std::string_view utf8);

// Decodes the UTF-8 sequence at utf8[i] and moves i past it; an invalid
// sequence gives U+FFFD and moves i by one byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);

// Appends the UTF-8 form of a code point (invalid ones become U+FFFD).
void appendUtf8(std::string& out, char32_t codePoint);

// The name of the code page in use, as iconv knows it.
std::string ansiCodePageName();

}  // namespace vek::platform
