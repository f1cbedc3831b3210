// The UTF-8 helpers of code_page.h, which do not depend on the code page:
// shared by both backends.
#include <cstdio>

#include "platform/code_page.h"
#include "platform/utf8_decode.h"

namespace vek::platform {

// Needs i < text.size(), as the lead byte is read unchecked. Success moves i past the whole
// sequence; malformed input moves it one byte and gives kUndefined, so a caller's loop still
// advances and decoding resumes at the next byte.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++i;
    return kUndefined;
  }
  // Checked before the loop below, which would otherwise read past the end of a truncated
  // sequence.
  if (i + length > text.size()) {
    ++i;
    return kUndefined;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return kUndefined;
    }
    // E2 82 AC: 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Smallest code point per sequence length, to refuse overlong forms: C0 80 decodes to 0, below
  // 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kUndefined;
  }
  i += length;
  return cp;
}

char32_t nextCodePoint(std::string_view utf8, std::size_t& i) {
  const char32_t cp = decodeUtf8(utf8, i);
  return cp == kUndefined ? 0xFFFD : cp;
}

char32_t nextCodePointOrLatin1(std::string_view utf8, std::size_t& i) {
  const std::size_t at = i;
  const char32_t cp = decodeUtf8(utf8, i);
  // The offending byte becomes the code point of the same value: a lone E9 gives U+00E9. It is
  // read at the saved index because i has already moved on.
  return cp == kUndefined ? static_cast<char32_t>(static_cast<unsigned char>(utf8[at])) : cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
  // well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string describeCharacter(char32_t cp) {
  std::string shown;
  appendUtf8(shown, cp);
  char code[16];
  // Prints the original value, even where appendUtf8 put U+FFFD between the quotes.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  return "'" + shown + "' (" + code + ")";
}

// A malformed byte counts as one, matching the steps of nextCodePoint.
std::size_t utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++count) decodeUtf8(utf8, i);
  return count;
}

}  // namespace vek::platform
