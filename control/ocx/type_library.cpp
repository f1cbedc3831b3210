// Loading the type library carried in the module.
#include "control/ocx/type_library.h"

#include <windows.h>

#include <oleauto.h>

#include "control/ocx/com_module.h"

namespace vek::ocx {

HRESULT loadOwnTypeLibrary(ITypeLib** library) {
  *library = nullptr;
  const std::wstring path = modulePath();
  if (path.empty()) return E_FAIL;
  return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
}

HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info) {
  *info = nullptr;
  ITypeLib* library = nullptr;
  HRESULT hr = loadOwnTypeLibrary(&library);
  if (FAILED(hr)) return hr;
  hr = library->GetTypeInfoOfGuid(guid, info);
  library->Release();
  return hr;
}

}  // namespace vek::ocx
