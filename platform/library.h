// Dynamic loading with Win32 meanings on dlopen.
//
// Libraries open with RTLD_NOW | RTLD_LOCAL, so two copies of one library
// under two file names are two modules with separate globals. This module
// counts the references it took on each handle: FreeLibrary drops one of them
// and reports failure once none is left, so "free until it fails" closes
// exactly as often as this code opened, and glibc never sees dlclose on a
// handle that is already released.
#pragma once

#include <string_view>

namespace vek::platform {

using ModuleHandle = void*;

// nullptr on failure.
ModuleHandle LoadLibraryA(std::string_view windowsPathAnsi);
void* GetProcAddress(ModuleHandle module, const char* name);
// False, and nothing is closed, when this module holds no reference to it.
bool FreeLibrary(ModuleHandle module);

// The references this module holds on a handle (0 for an unknown one).
int libraryReferences(ModuleHandle module);

}  // namespace vek::platform
