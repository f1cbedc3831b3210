// UTF-16 <-> UTF-8 through the system's converters.
#include "control/ocx/bstr_text.h"

#include <windows.h>

#include <new>

namespace vek::ocx {

// Converts text between BSTR and UTF-8. Each converter calls the system routine twice, once
// without a buffer to learn the size and once to fill a result of that size. Lengths are passed
// explicitly, so embedded NULs survive and the counts include no terminator.
std::string toUtf8(BSTR text) {
  const int length = static_cast<int>(SysStringLen(text));
  if (length == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

BSTR toBstr(const std::string& utf8) {
  const int length = static_cast<int>(utf8.size());
  const int units = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (out == nullptr) throw std::bad_alloc();
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out, units);
  out[units] = L'\0';
  return out;
}

void storeIfChanged(BSTR* slot, const std::string& before, const std::string& utf8) {
  if (utf8 == before) return;
  // The replacement is made before the old string is freed, so a throw from toBstr leaves *slot
  // intact.
  BSTR replacement = toBstr(utf8);
  SysFreeString(*slot);
  *slot = replacement;
}

}  // namespace vek::ocx
