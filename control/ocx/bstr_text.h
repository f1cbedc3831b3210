// Text at the COM boundary: BSTR (UTF-16) to and from the control's UTF-8.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

namespace vek::ocx {

// A null BSTR is the empty string; unpaired surrogates become U+FFFD.
std::string toUtf8(BSTR text);
// A new BSTR the caller frees; throws std::bad_alloc when none can be made.
BSTR toBstr(const std::string& utf8);
// Replaces *slot by `utf8` when the text differs from `before`: an in/out
// argument the control did not change stays the caller's own string.
void storeIfChanged(BSTR* slot, const std::string& before, const std::string& utf8);

}  // namespace vek::ocx
