#include "platform/code_page.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/utf8_decode.h"

namespace vek::platform {
namespace {

// Test utf8 before using the tables: on the UTF-8 page toUnicode is all zeros and fromUnicode is
// empty, so a lookup would give wrong answers instead of failing.
struct CodePage {
  std::string name;
  bool utf8 = false;  // UTF-8: no tables, the identity on bytes
  std::array<char32_t, 256> toUnicode{};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

// Builds the byte table of a single-byte code page through iconv, one byte at
// a time; nullptr when iconv does not know it or it is not single-byte and
// ASCII-compatible.
std::shared_ptr<const CodePage> buildCodePage(const std::string& name) {
  // iconv_open takes the target first. Naming the byte order keeps iconv from writing a byte order
  // mark, so one character is exactly four bytes.
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto page = std::make_shared<CodePage>();
  page->name = name;
  int undefinedHigh = 0;
  bool ok = true;
  for (int b = 0; b < 256 && ok; ++b) {
    // Resets the conversion state, so that a byte that failed or was incomplete cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    unsigned char out[16] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const size_t produced = sizeof out - outLeft;
    char32_t cp = kUndefined;
    // An invalid byte or a lone lead byte of a multi-byte encoding makes iconv fail, and a byte
    // that yields no character or several misses the count of four. All of these stay undefined.
    if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 4) {
      cp = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24));
    }
    if (b < 0x80 && cp != static_cast<char32_t>(b)) ok = false;
    if (cp == kUndefined) ++undefinedHigh;
    page->toUnicode[b] = cp;
    // When two bytes decode to the same character, the lower one is kept for encoding.
    if (cp != kUndefined && !page->fromUnicode.count(cp)) {
      page->fromUnicode[cp] = static_cast<unsigned char>(b);
    }
  }
  iconv_close(cd);
  // Up to 64 of the 128 high bytes may be undefined, which leaves room for gaps in a real
  // single-byte page; with 65 the encoding is taken for a multi-byte one.
  if (!ok || undefinedHigh > 64) return nullptr;
  return page;
}

// The default page, and the one that VEK_ANSI_CODEPAGE=UTF-8 selects.
std::shared_ptr<const CodePage> utf8Page() {
  static const auto page = [] {
    auto p = std::make_shared<CodePage>();
    p->name = "UTF-8";
    p->utf8 = true;
    return std::shared_ptr<const CodePage>(p);
  }();
  return page;
}

// "UTF-8", "utf8", "CP65001" and the like.
bool namesUtf8(std::string name) {
  // Case, hyphens and underscores are dropped before comparing, so "utf_8" folds to "UTF8".
  std::string folded;
  for (char c : name) {
    if (c != '-' && c != '_') folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return folded == "UTF8" || folded == "CP65001" || folded == "65001";
}

std::shared_ptr<const CodePage> currentCodePage() {
  const char* env = std::getenv("VEK_ANSI_CODEPAGE");
  if (env == nullptr || *env == '\0' || namesUtf8(env)) return utf8Page();
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const CodePage>> cache;
  // Held while the page is built too, so concurrent first uses of a name build it once.
  std::lock_guard lock(mutex);
  const std::string name(env);
  auto it = cache.find(name);
  if (it == cache.end()) {
    auto page = buildCodePage(name);
    // A name that cannot be used is cached as the UTF-8 page, so iconv is not asked about it
    // again.
    it = cache.emplace(name, page ? page : utf8Page()).first;
  }
  return it->second;
}

// The page byte of a character, or nullopt when the page lacks it.
std::optional<char> pageByte(const CodePage& page, char32_t cp) {
  const auto it = page.fromUnicode.find(cp);
  if (it == page.fromUnicode.end()) return std::nullopt;
  return static_cast<char>(it->second);
}

}  // namespace

std::string toAnsi(std::string_view utf8) {
  const auto page = currentCodePage();
  if (page->utf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  // Each character gives one byte, so C3 A9 becomes E9 under ISO-8859-1. A stray byte is first
  // read as ISO-8859-1 and becomes '?' only if the page lacks that character.
  for (size_t i = 0; i < utf8.size();) out.push_back(pageByte(*page, nextCodePointOrLatin1(utf8, i)).value_or('?'));
  return out;
}

std::string fromAnsi(std::string_view ansi) {
  const auto page = currentCodePage();
  if (page->utf8) return std::string(ansi);
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    // Without the unsigned cast, bytes from 0x80 up could index the table with a negative number.
    const char32_t cp = page->toUnicode[static_cast<unsigned char>(c)];
    if (cp == kUndefined) {
      out.push_back('?');
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

std::optional<std::string> nameToAnsi(std::string_view utf8) {
  const auto page = currentCodePage();
  if (page->utf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, i);
    // Unlike toAnsi, a stray byte is not read as ISO-8859-1 here; it refuses the whole name.
    const auto byte = cp == kUndefined ? std::nullopt : pageByte(*page, cp);
    if (!byte) return std::nullopt;
    out.push_back(*byte);
  }
  return out;
}

std::optional<std::string> nameFromAnsi(std::string_view ansi) {
  const auto page = currentCodePage();
  if (page->utf8) return std::string(ansi);
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    const char32_t cp = page->toUnicode[static_cast<unsigned char>(c)];
    if (cp == kUndefined) return std::nullopt;
    appendUtf8(out, cp);
  }
  return out;
}

// Applies the same tests as nameToAnsi, so under the same page it returns a text exactly when that
// function refuses.
std::optional<std::string> firstUnexpressible(std::string_view utf8) {
  const auto page = currentCodePage();
  if (page->utf8) return std::nullopt;
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    const char32_t cp = decodeUtf8(utf8, i);
    if (cp == kUndefined) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(utf8[at]));
      return std::string("the byte 0x") + hex + " (not UTF-8)";
    }
    if (!pageByte(*page, cp)) return describeCharacter(cp);
  }
  return std::nullopt;
}

std::u32string ansiCharacters(std::string_view ansi) {
  const auto page = currentCodePage();
  std::u32string out;
  out.reserve(ansi.size());
  if (page->utf8) {
    for (size_t i = 0; i < ansi.size();) out.push_back(nextCodePointOrLatin1(ansi, i));
    return out;
  }
  for (char c : ansi) {
    const char32_t cp = page->toUnicode[static_cast<unsigned char>(c)];
    out.push_back(cp == kUndefined ? char32_t{0xFFFD} : cp);
  }
  return out;
}

std::string charactersToAnsi(std::u32string_view characters) {
  const auto page = currentCodePage();
  std::string out;
  out.reserve(characters.size());
  for (char32_t cp : characters) {
    // appendUtf8 turns surrogates and values past U+10FFFF into U+FFFD, so the result is valid
    // UTF-8 on this branch.
    if (page->utf8) {
      appendUtf8(out, cp);
    } else {
      out.push_back(pageByte(*page, cp).value_or('?'));
    }
  }
  return out;
}

bool isUtf8CodePage() { return currentCodePage()->utf8; }

// Gives the name as spelled in the variable, or "UTF-8" when that name could not be used.
std::string ansiCodePageName() { return currentCodePage()->name; }

}  // namespace vek::platform
