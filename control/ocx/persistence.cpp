// The class identity of what the control (does not) save.
#include "control/ocx/persistence.h"

#include "control/ocx/generated_idl.h"

namespace vek::ocx {

STDMETHODIMP Persistence::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_VekEncode;
  return S_OK;
}

STDMETHODIMP Persistence::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  size->QuadPart = 0;
  return S_OK;
}

}  // namespace vek::ocx
