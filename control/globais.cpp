// Globais: file-name checks of encode requests.
#include "control/globais.h"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "platform/code_page.h"
#include "platform/file.h"

namespace vek::control {

bool IsInputReadable(const std::string& path) {
  const auto converted = platform::nameToAnsi(path);
  if (!converted) return false;
  const std::string& ansi = *converted;
  const int64_t length = platform::fileLength(ansi);
  if (length < 0) return false;
  std::vector<uint8_t> buffer(length < 256 ? static_cast<size_t>(length) : 255);
  platform::File file = platform::File::open(ansi, platform::File::Mode::Read);
  if (!file.isOpen()) return false;
  if (!buffer.empty() && file.read(buffer.data(), buffer.size()) < 0) return false;
  // The file was only read: a failing close loses nothing.
  file.close();
  return true;
}

namespace {

// Upper case of each code point; bytes that are not valid UTF-8 are kept as
// they are, so two texts compare equal only when their raw bytes agree there.
std::u32string upperCase(const std::string& text) {
  std::u32string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Mark raw bytes outside the Unicode range so they never equal a character.
      out.push_back(0x110000u + static_cast<unsigned char>(*p));
      ++p;
      continue;
    }
    out.push_back(g_unichar_toupper(c));
    p = g_utf8_next_char(p);
  }
  return out;
}

}  // namespace

bool IsSameName(const std::string& a, const std::string& b) { return upperCase(a) == upperCase(b); }

bool IsEmptyName(const std::string& name) { return name.empty(); }

bool IsExpressibleName(const std::string& name) { return platform::nameToAnsi(name).has_value(); }

}  // namespace vek::control
