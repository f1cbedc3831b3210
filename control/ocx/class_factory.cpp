// IClassFactory for VekEncode.
#include "control/ocx/class_factory.h"

#include <new>

#include "control/ocx/com_module.h"
#include "control/ocx/vek_encode_object.h"

namespace vek::ocx {
namespace {

// Gives COM one shared factory that makes VekEncode objects. Its reference counts are constants,
// so Release destroys nothing. CreateInstance leaves both the making of the object and the choice
// of interface to VekEncodeObject::create, while LockServer moves the module's lock count, which
// DllCanUnloadNow takes into account.
class ClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      // No AddRef goes with this pointer, because the count is constant.
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives as long as the module; only LockServer keeps it loaded.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return VekEncodeObject::create(iid, out);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    lockServer(lock != FALSE);
    return S_OK;
  }
};

}  // namespace

IClassFactory& classFactory() {
  static ClassFactory factory;
  return factory;
}

}  // namespace vek::ocx
