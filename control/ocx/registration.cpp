// DllRegisterServer and DllUnregisterServer: the class, its ProgIDs and the
// type library in HKEY_CLASSES_ROOT.
//
// MiscStatus: invisible at run time, activated when visible, client site set
// first, inside-out, never linked inside, recomposed on resize (the design
// square is drawn again at its fixed size).
#include <windows.h>

#include <string>

#include "control/ocx/com_module.h"
#include "control/ocx/generated_idl.h"
#include "control/ocx/type_library.h"

namespace vek::ocx {
namespace {

constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                              OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

std::wstring guidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// Creates `path` under HKEY_CLASSES_ROOT and sets one string value of it
// (the default value when `name` is null).
bool setValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool deleteTree(const std::wstring& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    return true;
  }
  return false;
}

bool registerClass(const std::wstring& module) {
  const std::wstring clsid = L"CLSID\\" + guidText(CLSID_VekEncode);
  const std::wstring server = clsid + L"\\InprocServer32";
  return setValue(clsid, nullptr, kClassDescription) && setValue(server, nullptr, module) &&
         setValue(server, L"ThreadingModel", L"Apartment") && setValue(clsid + L"\\ProgID", nullptr, kProgId) &&
         setValue(clsid + L"\\VersionIndependentProgID", nullptr, kVersionIndependentProgId) &&
         setValue(clsid + L"\\TypeLib", nullptr, guidText(LIBID_VekMP3Encode100)) &&
         setValue(clsid + L"\\Version", nullptr, L"1.0") && setValue(clsid + L"\\Control", nullptr, L"") &&
         setValue(clsid + L"\\Programmable", nullptr, L"") && setValue(clsid + L"\\MiscStatus", nullptr, L"0") &&
         setValue(clsid + L"\\MiscStatus\\1", nullptr, std::to_wstring(kMiscStatus));
}

bool registerProgIds() {
  const std::wstring clsid = guidText(CLSID_VekEncode);
  const std::wstring progId = kProgId;
  const std::wstring independent = kVersionIndependentProgId;
  return setValue(progId, nullptr, kClassDescription) && setValue(progId + L"\\CLSID", nullptr, clsid) &&
         setValue(independent, nullptr, kClassDescription) && setValue(independent + L"\\CLSID", nullptr, clsid) &&
         setValue(independent + L"\\CurVer", nullptr, progId);
}

HRESULT registerTypeLibrary(const std::wstring& module) {
  ITypeLib* library = nullptr;
  HRESULT hr = loadOwnTypeLibrary(&library);
  if (FAILED(hr)) return hr;
  std::wstring path = module;
  hr = RegisterTypeLib(library, path.data(), nullptr);
  library->Release();
  return hr;
}

// Removes the registration of the type library this module carries, as its
// own attributes name it (identifier, version, locale, system).
HRESULT unregisterTypeLibrary() {
  ITypeLib* library = nullptr;
  HRESULT hr = loadOwnTypeLibrary(&library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (SUCCEEDED(hr)) {
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                           attributes->syskind);
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  return hr;
}

}  // namespace
}  // namespace vek::ocx

extern "C" HRESULT WINAPI DllUnregisterServer();

extern "C" HRESULT WINAPI DllRegisterServer() {
  using namespace vek::ocx;
  const std::wstring module = modulePath();
  if (module.empty()) return SELFREG_E_CLASS;
  if (!registerClass(module) || !registerProgIds()) {
    DllUnregisterServer();
    return SELFREG_E_CLASS;
  }
  const HRESULT hr = registerTypeLibrary(module);
  if (FAILED(hr)) {
    DllUnregisterServer();
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  using namespace vek::ocx;
  // Every part is removed even when another was already gone.
  bool removed = deleteTree(L"CLSID\\" + guidText(CLSID_VekEncode));
  removed = deleteTree(kProgId) && removed;
  removed = deleteTree(kVersionIndependentProgId) && removed;
  // A type library that was not registered (any more) counts as removed.
  bool typeLibGone = SUCCEEDED(unregisterTypeLibrary());
  ITypeLib* stillThere = nullptr;
  if (!typeLibGone && SUCCEEDED(LoadRegTypeLib(LIBID_VekMP3Encode100, 1, 0, LOCALE_NEUTRAL, &stillThere))) {
    stillThere->Release();
  } else {
    typeLibGone = true;
  }
  if (!removed) return SELFREG_E_CLASS;
  return typeLibGone ? S_OK : SELFREG_E_TYPELIB;
}
