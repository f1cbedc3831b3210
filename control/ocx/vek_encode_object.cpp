// The object's identity and life, its class info and its connection point.
#include "control/ocx/vek_encode_object.h"

#include <new>

#include "control/encode_control.h"
#include "control/mp3_class_link.h"
#include "control/ocx/com_module.h"
#include "control/ocx/snapshot_enum.h"
#include "control/ocx/type_library.h"

namespace vek::ocx {
namespace {

struct PointTraits {
  static IConnectionPoint* copy(IConnectionPoint* point) {
    point->AddRef();
    return point;
  }
  static void drop(IConnectionPoint*& point) { point->Release(); }
};
using PointEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, PointTraits>;

}  // namespace

VekEncodeObject::VekEncodeObject() : events_(*this, *this), sink_(events_) { objectCreated(); }

VekEncodeObject::~VekEncodeObject() {
  if (interfaceInfo_ != nullptr) interfaceInfo_->Release();
  if (classInfo_ != nullptr) classInfo_->Release();
  objectDestroyed();
}

HRESULT VekEncodeObject::create(REFIID iid, void** out) noexcept {
  auto* object = new (std::nothrow) VekEncodeObject();
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->init();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

HRESULT VekEncodeObject::init() {
  HRESULT hr = loadTypeInfo(IID__VekEncode, &interfaceInfo_);
  if (SUCCEEDED(hr)) hr = loadTypeInfo(CLSID_VekEncode, &classInfo_);
  if (FAILED(hr)) return hr;
  try {
    control_ = control::ControlAccess::make(std::make_unique<control::MP3ClassLink>(), &sink_);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP VekEncodeObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID__VekEncode))
    *out = static_cast<_VekEncode*>(this);
  else if (IsEqualIID(iid, IID_ISupportErrorInfo))
    *out = static_cast<ISupportErrorInfo*>(this);
  else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
    *out = static_cast<IProvideClassInfo2*>(this);
  else if (IsEqualIID(iid, IID_IConnectionPointContainer))
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (IsEqualIID(iid, IID_IOleObject))
    *out = static_cast<IOleObject*>(this);
  else if (IsEqualIID(iid, IID_IOleControl))
    *out = static_cast<IOleControl*>(this);
  else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
    *out = static_cast<IOleInPlaceObject*>(this);
  else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject))
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  else if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
    *out = static_cast<IViewObject2*>(this);
  else if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit))
    *out = static_cast<IPersistStreamInit*>(this);
  else if (IsEqualIID(iid, IID_IPersistPropertyBag))
    *out = static_cast<IPersistPropertyBag*>(this);
  else if (IsEqualIID(iid, IID_IPersistStorage))
    *out = static_cast<IPersistStorage*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) VekEncodeObject::AddRef() { return static_cast<ULONG>(++references_); }

STDMETHODIMP_(ULONG) VekEncodeObject::Release() {
  const LONG left = --references_;
  if (left != 0) return static_cast<ULONG>(left);
  if (eventsInProgress_ > 0) {
    // Inside an event: no sink hears of this control again; the end comes
    // when the event is over.
    released_ = true;
    events_.close();
    return 0;
  }
  destroy();
  return 0;
}

void VekEncodeObject::eventEnded() {
  if (--eventsInProgress_ == 0 && released_) destroy();
}

void VekEncodeObject::destroy() {
  events_.close();
  // Cancels and waits for a running job, unloads the engine copy, destroys
  // the timer's window: all on this thread, with no event.
  control_.reset();
  leaveContainer();
  delete this;
}

STDMETHODIMP VekEncodeObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID__VekEncode) ? S_OK : S_FALSE;
}

STDMETHODIMP VekEncodeObject::GetClassInfo(ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  classInfo_->AddRef();
  *info = classInfo_;
  return S_OK;
}

STDMETHODIMP VekEncodeObject::GetGUID(DWORD kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID___VekEncode;
  return S_OK;
}

STDMETHODIMP VekEncodeObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points == nullptr) return E_POINTER;
  *points = nullptr;
  try {
    return PointEnum::create({&events_}, points);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP VekEncodeObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (!IsEqualIID(iid, DIID___VekEncode)) return CONNECT_E_NOCONNECTION;
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

}  // namespace vek::ocx
