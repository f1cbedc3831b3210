// The module's entry points DllMain, DllCanUnloadNow and DllGetClassObject.
#include "control/ocx/com_module.h"

#include <atomic>

#include "control/ocx/class_factory.h"
#include "control/ocx/design_square.h"
#include "control/ocx/generated_idl.h"

namespace vek::ocx {
namespace {

// Holds the module's handle and two atomic counts, and answers the loader and COM from them.
// DllMain stores the handle on process attach, and modulePath() depends on it. DllCanUnloadNow
// agrees to unloading when it finds both counts at zero, so each increment needs its matching
// decrement.
HINSTANCE module = nullptr;
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

}  // namespace

HINSTANCE moduleHandle() { return module; }

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller n is a complete length,
    // without the terminator. A path of 300 characters gives 260 on the first pass and fits after
    // the buffer doubles to 520.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void objectCreated() { ++liveObjects; }
void objectDestroyed() { --liveObjects; }
void lockServer(bool lock) { lock ? ++serverLocks : --serverLocks; }
bool serverInUse() { return liveObjects.load() != 0 || serverLocks.load() != 0; }

}  // namespace vek::ocx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    vek::ocx::module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // Unloaded by FreeLibrary (not at process end): no window of the class is
    // left, as no object is.
    vek::ocx::unregisterDesignSquareClass();
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return vek::ocx::serverInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_VekEncode)) return CLASS_E_CLASSNOTAVAILABLE;
  return vek::ocx::classFactory().QueryInterface(iid, out);
}
