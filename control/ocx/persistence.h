// The control's saved state: it has no properties, so loading reads nothing
// and saving writes nothing, through a stream, a property bag or a storage.
// The IUnknown methods are the control object's.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <ocidl.h>

namespace vek::ocx {

class Persistence : public IPersistStreamInit, public IPersistPropertyBag, public IPersistStorage {
 public:
  // IPersist (all three)
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  // IPersistStreamInit and IPersistStorage
  STDMETHODIMP IsDirty() override { return S_FALSE; }

  // IPersistStreamInit
  STDMETHODIMP Load(LPSTREAM) override { return S_OK; }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return S_OK; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override { return S_OK; }

  // IPersistPropertyBag
  STDMETHODIMP Load(IPropertyBag*, IErrorLog*) override { return S_OK; }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return S_OK; }

  // IPersistStorage
  STDMETHODIMP InitNew(IStorage*) override { return S_OK; }
  STDMETHODIMP Load(IStorage*) override { return S_OK; }
  STDMETHODIMP Save(IStorage*, BOOL) override { return S_OK; }
  STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }

 protected:
  Persistence() = default;
  ~Persistence() = default;
};

}  // namespace vek::ocx
