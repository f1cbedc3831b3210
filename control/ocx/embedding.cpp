// IOleObject, IOleControl and the in-place interfaces of the control.
#include "control/ocx/embedding.h"

#include <olectl.h>

#include "control/ocx/com_module.h"
#include "control/ocx/design_square.h"
#include "control/ocx/generated_idl.h"

namespace vek::ocx {
namespace {

// Lets a container site, activate and size the control, which in place is a single child window.
// SetClientSite keeps the site and reads its ambient UserMode into a flag; an activation verb in
// DoVerb creates the window, which follows that flag through a pointer, and InPlaceDeactivate
// destroys it. A non-null window_ marks the control as active. The interface pointers kept here
// are counted references, and the helper below nulls each one it releases, so that leaving the
// container twice does no harm.
template <typename T>
void releaseAndClear(T*& pointer) {
  if (pointer != nullptr) pointer->Release();
  pointer = nullptr;
}

// The four verbs have the same effect; UI activation adds nothing to in-place activation here.
bool isActivation(LONG verb) {
  return verb == OLEIVERB_PRIMARY || verb == OLEIVERB_SHOW || verb == OLEIVERB_INPLACEACTIVATE ||
         verb == OLEIVERB_UIACTIVATE;
}

}  // namespace

OleEmbedding::~OleEmbedding() { leaveContainer(); }

void OleEmbedding::leaveContainer() {
  // Deactivation comes first: the window reads userMode_ of this object, so it must be gone before
  // the object is.
  InPlaceDeactivate();
  releaseAndClear(viewSink_);
  releaseAndClear(adviseHolder_);
  releaseAndClear(site_);
}

STDMETHODIMP OleEmbedding::SetClientSite(IOleClientSite* site) {
  // The new site is referenced before the old one is released, because both may be the same object
  // and the release could drop its last reference.
  if (site != nullptr) site->AddRef();
  releaseAndClear(site_);
  site_ = site;
  // With a null site this puts the mode back to design time.
  readUserMode();
  return S_OK;
}

STDMETHODIMP OleEmbedding::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  *site = site_;
  if (site_ != nullptr) site_->AddRef();
  return S_OK;
}

STDMETHODIMP OleEmbedding::Close(DWORD) {
  InPlaceDeactivate();
  if (adviseHolder_ != nullptr) adviseHolder_->SendOnClose();
  return S_OK;
}

STDMETHODIMP OleEmbedding::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OleEmbedding::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) *data = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OleEmbedding::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
  if (isActivation(verb)) return activateInPlace(site != nullptr ? site : site_, parent, rect);
  if (verb == OLEIVERB_HIDE) {
    if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
    return S_OK;
  }
  // Negative verbs are OLE's own, so OLEIVERB_OPEN (-2) gives E_NOTIMPL; a positive one such as 5
  // gives OLEOBJ_S_INVALIDVERB, which is a success code.
  return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
}

STDMETHODIMP OleEmbedding::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs == nullptr) return E_POINTER;
  // The answer comes from the registry entries of the class, as in GetUserType and GetMiscStatus,
  // so it depends on the control's registration.
  return OleRegEnumVerbs(CLSID_VekEncode, verbs);
}

STDMETHODIMP OleEmbedding::GetUserClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = CLSID_VekEncode;
  return S_OK;
}

STDMETHODIMP OleEmbedding::GetUserType(DWORD form, LPOLESTR* type) {
  return OleRegGetUserType(CLSID_VekEncode, form, type);
}

STDMETHODIMP OleEmbedding::SetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // The control stays its own fixed size, whatever the container asks.
  return S_OK;
}

STDMETHODIMP OleEmbedding::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // 550 twips are 550 / 1440 inch, and at 2540 HIMETRIC to the inch that is 970.1, kept as 970.
  size->cx = kExtentHimetric;
  size->cy = kExtentHimetric;
  return S_OK;
}

STDMETHODIMP OleEmbedding::Advise(IAdviseSink* sink, DWORD* connection) {
  if (connection == nullptr) return E_POINTER;
  *connection = 0;
  // The holder is made at the first Advise, so Unadvise and EnumAdvise must expect a null one.
  if (adviseHolder_ == nullptr && FAILED(CreateOleAdviseHolder(&adviseHolder_))) return E_OUTOFMEMORY;
  return adviseHolder_->Advise(sink, connection);
}

STDMETHODIMP OleEmbedding::Unadvise(DWORD connection) {
  if (adviseHolder_ == nullptr) return OLE_E_NOCONNECTION;
  return adviseHolder_->Unadvise(connection);
}

STDMETHODIMP OleEmbedding::EnumAdvise(IEnumSTATDATA** advises) {
  if (advises == nullptr) return E_POINTER;
  *advises = nullptr;
  if (adviseHolder_ == nullptr) return E_FAIL;
  return adviseHolder_->EnumAdvise(advises);
}

STDMETHODIMP OleEmbedding::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  return OleRegGetMiscStatus(CLSID_VekEncode, aspect, status);
}

STDMETHODIMP OleEmbedding::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  // No mnemonics: the control takes no keyboard input.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP OleEmbedding::OnAmbientPropertyChange(DISPID id) {
  // DISPID_UNKNOWN says that several properties may have changed, so the mode is read again for it
  // too.
  if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) {
    readUserMode();
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
    if (viewSink_ != nullptr) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
  }
  return S_OK;
}

void OleEmbedding::readUserMode() {
  // A container that answers no ambient properties is taken as design time,
  // so that a plain container still shows where the control is.
  userMode_ = false;
  if (site_ == nullptr) return;
  IDispatch* ambient = nullptr;
  if (FAILED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) return;
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The answer may have another type than VT_BOOL: a VT_I4 of 1 is converted to VARIANT_TRUE. If
  // the call or the conversion fails, the mode stays design time.
  if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                &result, nullptr, nullptr)) &&
      SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BOOL)))
    userMode_ = V_BOOL(&result) != VARIANT_FALSE;
  VariantClear(&result);
  ambient->Release();
}

STDMETHODIMP OleEmbedding::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT OleEmbedding::activateInPlace(IOleClientSite* site, HWND parent, LPCRECT rect) {
  if (window_ != nullptr) return S_OK;
  if (site == nullptr) return E_INVALIDARG;
  IOleInPlaceSite* inPlace = nullptr;
  if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) return E_NOINTERFACE;
  // S_FALSE means no but is a success code, so SUCCEEDED would not do here.
  if (inPlace->CanInPlaceActivate() != S_OK) {
    inPlace->Release();
    return E_FAIL;
  }
  inPlace->OnInPlaceActivate();
  HWND host = parent;
  if (host == nullptr) inPlace->GetWindow(&host);
  RECT position = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
  window_ = createDesignSquareWindow(host, position, &userMode_);
  if (window_ == nullptr) {
    // Pairs with the OnInPlaceActivate above, so the container does not go on taking the control
    // as active.
    inPlace->OnInPlaceDeactivate();
    inPlace->Release();
    return E_FAIL;
  }
  // The reference from QueryInterface passes to the member, and InPlaceDeactivate releases it. It
  // is set before placeWindow, which reports the real rectangle through it.
  inPlaceSite_ = inPlace;
  placeWindow(position);
  return S_OK;
}

// May be called when nothing is active; both parts are then skipped.
STDMETHODIMP OleEmbedding::InPlaceDeactivate() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
  if (inPlaceSite_ != nullptr) {
    inPlaceSite_->OnInPlaceDeactivate();
    releaseAndClear(inPlaceSite_);
  }
  return S_OK;
}

STDMETHODIMP OleEmbedding::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  placeWindow(*position);
  return S_OK;
}

void OleEmbedding::placeWindow(const RECT& position) {
  if (window_ == nullptr) return;
  // The square keeps its size at the top left of what the container offers,
  // and the container is told where the control really is.
  const int side = designSquarePixels(nullptr);
  RECT square{position.left, position.top, position.left + side, position.top + side};
  MoveWindow(window_, square.left, square.top, side, side, TRUE);
  // At 96 dpi the side is 37, so an offer of (10, 10, 110, 60) becomes (10, 10, 47, 47) and is
  // reported. If the container then sets exactly that rectangle, the two are equal and the
  // exchange ends.
  if (inPlaceSite_ != nullptr && !EqualRect(&square, &position)) inPlaceSite_->OnPosRectChange(&square);
}

}  // namespace vek::ocx
