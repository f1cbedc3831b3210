// The system's ANSI code page: the encoding of every text that crosses the
// engine's entry point and of every Windows path.
//
// UTF-8 by default (Windows, too, can run with UTF-8 as its ANSI code page),
// and also when VEK_ANSI_CODEPAGE says "UTF-8". VEK_ANSI_CODEPAGE may instead
// name a single-byte, ASCII-compatible code page that iconv knows
// (ISO-8859-1, CP1252, CP1251, ...); a name iconv does not know, or another
// multi-byte encoding, falls back to the default, UTF-8.
//
// The control's strings are UTF-8. Under UTF-8 every conversion here is the
// identity on bytes: a Windows path's bytes are the POSIX name's bytes, also
// for names that are not valid UTF-8. Under a single-byte page:
//  - texts (toAnsi, fromAnsi) turn a character the page lacks into '?', as
//    Windows' default character;
//  - names (nameToAnsi, nameFromAnsi) are never changed: a name holding a
//    character the page lacks has no form in the page and is refused, since
//    a '?' in its place would name another file.
//
// Where the engine reads page text as characters (tag text), a byte that is
// not part of a valid UTF-8 sequence stands for its ISO-8859-1 character:
// nothing is dropped, and the characters are valid Unicode (ansiCharacters).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vek::platform {

// Texts: UTF-8 to the page and back; lossy under a single-byte page ('?').
std::string toAnsi(std::string_view utf8);
std::string fromAnsi(std::string_view ansi);

// Names: the same conversions, refused (nullopt) instead of changed.
std::optional<std::string> nameToAnsi(std::string_view utf8);
std::optional<std::string> nameFromAnsi(std::string_view ansi);

// What stops a UTF-8 text from being expressed in the page, for a message:
// "'東' (U+6771)" or "the byte 0xE9 (not UTF-8)"; nullopt when the page can
// hold all of it. Under UTF-8 always nullopt.
std::optional<std::string> firstUnexpressible(std::string_view utf8);

// The characters of a text in the page. Under UTF-8 a byte outside a valid
// sequence is its ISO-8859-1 character; under a single-byte page a byte the
// page leaves undefined gives U+FFFD.
std::u32string ansiCharacters(std::string_view ansi);

// Characters to the page; what the page lacks becomes '?'.
std::string charactersToAnsi(std::u32string_view characters);

// True when the page in use is UTF-8.
bool isUtf8CodePage();

// The number of Unicode characters in a UTF-8 text (an invalid byte counts as
// one character, as it stands for one ISO-8859-1 character).
std::size_t utf8Length(std::string_view utf8);

// Decodes the UTF-8 sequence at utf8[i] and moves i past it; an invalid
// sequence gives U+FFFD and moves i by one byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);

// Decodes as nextCodePoint, but an invalid byte gives its ISO-8859-1
// character (U+0080 to U+00FF) instead of U+FFFD.
char32_t nextCodePointOrLatin1(std::string_view utf8, std::size_t& i);

// Appends the UTF-8 form of a code point (invalid ones become U+FFFD).
void appendUtf8(std::string& out, char32_t codePoint);

// A character for a message: "'東' (U+6771)".
std::string describeCharacter(char32_t codePoint);

// The name of the code page in use: "UTF-8", or the name iconv knows.
std::string ansiCodePageName();

}  // namespace vek::platform
