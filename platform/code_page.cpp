#include "platform/code_page.h"

#include <iconv.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vek::platform {
namespace {

constexpr char32_t kUndefined = 0xFFFFFFFF;

struct CodePage {
  std::string name;
  std::array<char32_t, 256> toUnicode{};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

std::shared_ptr<const CodePage> latin1() {
  static const auto page = [] {
    auto p = std::make_shared<CodePage>();
    p->name = "ISO-8859-1";
    for (int b = 0; b < 256; ++b) {
      p->toUnicode[b] = static_cast<char32_t>(b);
      p->fromUnicode[static_cast<char32_t>(b)] = static_cast<unsigned char>(b);
    }
    return std::shared_ptr<const CodePage>(p);
  }();
  return page;
}

// Builds the byte table of a single-byte code page through iconv, one byte at
// a time; nullptr when iconv does not know it or it is not single-byte and
// ASCII-compatible.
std::shared_ptr<const CodePage> buildCodePage(const std::string& name) {
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto page = std::make_shared<CodePage>();
  page->name = name;
  int undefinedHigh = 0;
  bool ok = true;
  for (int b = 0; b < 256 && ok; ++b) {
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
    if (r != static_cast<size_t>(-1) && inLeft == 0 && produced == 4) {
      cp = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                 (static_cast<uint32_t>(out[3]) << 24));
    }
    if (b < 0x80 && cp != static_cast<char32_t>(b)) ok = false;
    if (cp == kUndefined) ++undefinedHigh;
    page->toUnicode[b] = cp;
    if (cp != kUndefined && !page->fromUnicode.count(cp)) {
      page->fromUnicode[cp] = static_cast<unsigned char>(b);
    }
  }
  iconv_close(cd);
  if (!ok || undefinedHigh > 64) return nullptr;
  return page;
}

std::shared_ptr<const CodePage> currentCodePage() {
  const char* env = std::getenv("VEK_ANSI_CODEPAGE");
  if (env == nullptr || *env == '\0') return latin1();
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const CodePage>> cache;
  std::lock_guard lock(mutex);
  const std::string name(env);
  auto it = cache.find(name);
  if (it == cache.end()) {
    auto page = buildCodePage(name);
    it = cache.emplace(name, page ? page : latin1()).first;
  }
  return it->second;
}

// Decodes one UTF-8 sequence at text[i]; advances i. kUndefined for an invalid
// sequence (one byte is consumed).
char32_t decodeUtf8(std::string_view text, size_t& i) {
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
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kUndefined;
  }
  i += length;
  return cp;
}

}  // namespace

char32_t nextCodePoint(std::string_view utf8, std::size_t& i) {
  const char32_t cp = decodeUtf8(utf8, i);
  return cp == kUndefined ? 0xFFFD : cp;
}

void appendUtf8(std::string& out, char32_t cp) {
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

std::string toAnsi(std::string_view utf8) {
  const auto page = currentCodePage();
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, i);
    auto it = cp == kUndefined ? page->fromUnicode.end() : page->fromUnicode.find(cp);
    out.push_back(it == page->fromUnicode.end() ? '?' : static_cast<char>(it->second));
  }
  return out;
}

std::string fromAnsi(std::string_view ansi) {
  const auto page = currentCodePage();
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    const char32_t cp = page->toUnicode[static_cast<unsigned char>(c)];
    if (cp == kUndefined) {
      out.push_back('?');
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

std::size_t utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++count) decodeUtf8(utf8, i);
  return count;
}

std::string ansiCodePageName() { return currentCodePage()->name; }

}  // namespace vek::platform
