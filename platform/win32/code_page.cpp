// The ANSI code page of the process (GetACP), converted with the Win32
// services. Under a page other than UTF-8, WideCharToMultiByte runs with
// WC_NO_BEST_FIT_CHARS: a character the page lacks is never replaced by a
// look-alike, so a name holding one is refused, and a text gets '?'.
#include <windows.h>

#include <cstdio>

#include "platform/code_page.h"
#include "platform/utf8_decode.h"

namespace vek::platform {
namespace {

// WideCharToMultiByte accepts neither WC_NO_BEST_FIT_CHARS nor a used-default pointer for UTF-8,
// so every caller of pageForm tests this first.
bool pageIsUtf8() { return ::GetACP() == CP_UTF8; }

void appendUtf16(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D and its low ten bits 0x200
    // give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

std::u32string fromUtf16(const std::wstring& wide) {
  std::u32string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(wide[i]);
    // A high surrogate counts only with a low one after it; the bound keeps the look-ahead inside
    // the string.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate also lands here and is kept as its own value.
    out.push_back(unit);
  }
  return out;
}

// One character in the page; nullopt when the page has no exact form of it.
std::optional<std::string> pageForm(char32_t cp) {
  std::wstring wide;
  appendUtf16(wide, cp);
  char buffer[8];
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), buffer,
                                      sizeof buffer, nullptr, &usedDefault);
  // With a default character put in, the call still returns a positive length, so usedDefault must
  // be tested as well.
  if (n <= 0 || usedDefault) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

// The characters of page text; nullopt when `strict` and a byte sequence is
// not defined in the page.
std::optional<std::u32string> pageCharacters(std::string_view ansi, bool strict) {
  // MultiByteToWideChar fails on a zero length, which would make an empty name look refused.
  if (ansi.empty()) return std::u32string();
  // Only the flag makes an undefined sequence fail the call; without it the system puts in a
  // substitute.
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(ansi.size());
  // This first call only counts the UTF-16 units. The explicit length means no terminator is
  // counted or needed.
  const int n = ::MultiByteToWideChar(CP_ACP, flags, ansi.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, flags, ansi.data(), length, wide.data(), n);
  return fromUtf16(wide);
}

std::string toUtf8(const std::u32string& characters) {
  std::string out;
  for (char32_t cp : characters) appendUtf8(out, cp);
  return out;
}

}  // namespace

std::string toAnsi(std::string_view utf8) {
  if (pageIsUtf8()) return std::string(utf8);
  std::string out;
  // The loop relies on nextCodePointOrLatin1 to move i past what it read.
  for (size_t i = 0; i < utf8.size();) out += pageForm(nextCodePointOrLatin1(utf8, i)).value_or("?");
  return out;
}

std::string fromAnsi(std::string_view ansi) {
  if (pageIsUtf8()) return std::string(ansi);
  return toUtf8(pageCharacters(ansi, false).value_or(std::u32string()));
}

std::optional<std::string> nameToAnsi(std::string_view utf8) {
  if (pageIsUtf8()) return std::string(utf8);
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, i);
    // kUndefined is above 0x10000, so appendUtf16 would split it into two meaningless units; it is
    // stopped here.
    const auto form = cp == kUndefined ? std::nullopt : pageForm(cp);
    if (!form) return std::nullopt;
    out += *form;
  }
  return out;
}

std::optional<std::string> nameFromAnsi(std::string_view ansi) {
  if (pageIsUtf8()) return std::string(ansi);
  // Strict, unlike fromAnsi: a name with an undefined sequence is refused instead of altered.
  const auto characters = pageCharacters(ansi, true);
  if (!characters) return std::nullopt;
  return toUtf8(*characters);
}

// Goes through the same tests as nameToAnsi, so it names the character or byte that made that one
// give nullopt.
std::optional<std::string> firstUnexpressible(std::string_view utf8) {
  if (pageIsUtf8()) return std::nullopt;
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    const char32_t cp = decodeUtf8(utf8, i);
    if (cp == kUndefined) {
      char hex[8];
      // The cast keeps a byte such as 0xE9 from being sign-extended to FFFFFFE9 where char is
      // signed.
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(utf8[at]));
      return std::string("the byte 0x") + hex + " (not UTF-8)";
    }
    if (!pageForm(cp)) return describeCharacter(cp);
  }
  return std::nullopt;
}

std::u32string ansiCharacters(std::string_view ansi) {
  if (pageIsUtf8()) {
    std::u32string out;
    for (size_t i = 0; i < ansi.size();) out.push_back(nextCodePointOrLatin1(ansi, i));
    return out;
  }
  return pageCharacters(ansi, false).value_or(std::u32string());
}

std::string charactersToAnsi(std::u32string_view characters) {
  std::string out;
  const bool utf8 = pageIsUtf8();
  for (char32_t cp : characters) {
    if (utf8) {
      appendUtf8(out, cp);
    } else {
      out += pageForm(cp).value_or("?");
    }
  }
  return out;
}

bool isUtf8CodePage() { return pageIsUtf8(); }

std::string ansiCodePageName() {
  const UINT page = ::GetACP();
  // Page 1252 gives "CP1252".
  return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page);
}

}  // namespace vek::platform
