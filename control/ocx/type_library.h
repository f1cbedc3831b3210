// The module's own type library (resource TYPELIB 1), loaded from the module
// file without registering it, and its type descriptions.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace vek::ocx {

HRESULT loadOwnTypeLibrary(ITypeLib** library);
// The description of `guid` in the module's type library.
HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info);

}  // namespace vek::ocx
