// Decoding and encoding the Unicode text encodings of ID3v2 (see
// text_encoding.h).
#include "engine/tags/text_encoding.h"

#include "platform/code_page.h"

namespace vek::tags {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

// Works on 16-bit units. A high surrogate is held back in `high` until the next unit shows whether
// it forms a pair, so nothing is output for it at first.
void decodeUtf16(bool defaultBigEndian, std::span<const uint8_t> bytes, std::u32string& out) {
  bool bigEndian = defaultBigEndian;
  bool atStringStart = true;
  char32_t high = 0;  // a pending high surrogate
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    // The raw bytes are compared, so a mark is recognised whatever order is in force.
    // `atStringStart` stays true here, which lets a further mark override this one.
    if (atStringStart && ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF))) {
      bigEndian = a == 0xFE;
      continue;
    }
    atStringStart = false;
    const char32_t unit = bigEndian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
    if (high != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        out.push_back(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      // Only the unpaired high surrogate is replaced; the current unit goes on to the tests below,
      // since it may be an ordinary character, a terminator or a new high surrogate.
      out.push_back(kReplacement);
      high = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(unit);
      // Each string of a body may carry its own byte order mark; one that
      // lacks it keeps the order of the string before.
      if (unit == 0) atStringStart = true;
    }
  }
  // The input may end while a high surrogate still waits for its partner.
  if (high != 0) out.push_back(kReplacement);
  if (bytes.size() % 2 != 0) out.push_back(kReplacement);
}

void decodeUtf8(std::span<const uint8_t> bytes, std::u32string& out) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool atStringStart = true;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = platform::nextCodePoint(text, i);
    // Skipping without clearing `atStringStart` drops repeated marks too; U+FEFF later in a string
    // is kept as a character.
    if (atStringStart && cp == kByteOrderMark) continue;
    atStringStart = cp == 0;
    out.push_back(cp);
  }
}

}  // namespace

std::u32string decodeUnicode(uint8_t encoding, std::span<const uint8_t> bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  if (encoding == kUtf8) {
    decodeUtf8(bytes, out);
  } else {
    decodeUtf16(encoding == kUtf16Be, bytes, out);
  }
  return out;
}

std::string toUtf8(const std::u32string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char32_t cp : text) platform::appendUtf8(utf8, cp);
  return utf8;
}

bool isLatin1(std::u32string_view text) {
  for (char32_t c : text) {
    if (c > 0xFF) return false;
  }
  return true;
}

// U+20AC has the UTF-8 bytes E2 82 AC and becomes "%E2%82%AC"; a '%' already in the text is copied
// unchanged.
std::string percentEncodeBeyondLatin1(std::u32string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    std::string utf8;
    platform::appendUtf8(utf8, c);
    for (unsigned char b : utf8) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::size_t afterTerminator(uint8_t encoding, std::span<const uint8_t> bytes) {
  if (encoding == kUtf16 || encoding == kUtf16Be) {
    // Stepping by whole units keeps zeros of two neighbouring units from passing as a terminator:
    // 41 00 00 42 has none. An odd last byte is not examined.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
    }
    return std::string::npos;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return i + 1;
  }
  return std::string::npos;
}

std::vector<uint8_t> encodeUtf16WithBom(const std::u32string& text) {
  std::vector<uint8_t> out;
  out.reserve(2 * text.size() + 4);
  const auto unit = [&](char32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  bool atStringStart = true;
  for (char32_t cp : text) {
    // The mark waits for a character to follow, so "A" plus U+0000 gives FF FE 41 00 00 00 with no
    // mark after the terminator, and an empty text gives no bytes.
    if (atStringStart) unit(kByteOrderMark);
    atStringStart = cp == 0;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // For U+1F600 the offset is 0xF600: its upper bits 0x3D give D83D, its low ten bits 0x200
      // give DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      unit(kReplacement);
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace vek::tags
