// Advise, Unadvise and EnumConnections of __VekEncode's connection point.
#include "control/ocx/connection_point.h"

#include <algorithm>

#include "control/ocx/generated_idl.h"
#include "control/ocx/snapshot_enum.h"

namespace vek::ocx {
namespace {

// Keeps the list of event sinks, each with a cookie and one reference owned by the list. Advise
// adds an entry, Unadvise removes it by cookie, and close() drops them all and refuses later ones.
// Callers outside get sinks with references of their own through snapshot().
struct ConnectionTraits {
  static CONNECTDATA copy(const CONNECTDATA& data) {
    if (data.pUnk != nullptr) data.pUnk->AddRef();
    return data;
  }
  static void drop(CONNECTDATA& data) {
    if (data.pUnk != nullptr) data.pUnk->Release();
  }
};
using ConnectionEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, ConnectionTraits>;

}  // namespace

ConnectionPoint::~ConnectionPoint() { close(); }

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DIID___VekEncode;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  // The caller receives its own reference to the owner and must release it.
  owner_.AddRef();
  *container = &owner_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  if (closed_) return CONNECT_E_ADVISELIMIT;
  IDispatch* dispatch = nullptr;
  // A sink of the event interface itself, or any IDispatch (as scripting
  // hosts give).
  if (FAILED(sink->QueryInterface(DIID___VekEncode, reinterpret_cast<void**>(&dispatch))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
    return CONNECT_E_CANNOTCONNECT;
  // QueryInterface has already given a reference to the sink; if the list cannot grow, it must be
  // given back here. The cookie advances only after the entry is stored.
  try {
    connections_.push_back({nextCookie_, dispatch});
  } catch (...) {
    dispatch->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  auto found = std::find_if(connections_.begin(), connections_.end(),
                            [cookie](const Connection& c) { return c.cookie == cookie; });
  if (found == connections_.end()) return CONNECT_E_NOCONNECTION;
  IDispatch* sink = found->sink;
  // The entry leaves the list before Release, which may run the sink's code and call back into
  // this object.
  connections_.erase(found);
  sink->Release();
  return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = nullptr;
  try {
    std::vector<CONNECTDATA> data;
    for (const Connection& c : connections_) data.push_back({c.sink, c.cookie});
    return ConnectionEnum::create(data, connections);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

std::vector<IDispatch*> ConnectionPoint::snapshot() const {
  std::vector<IDispatch*> sinks;
  // Reserving first means push_back cannot throw after an AddRef and leak that reference. The
  // caller must release every sink returned.
  sinks.reserve(connections_.size());
  for (const Connection& c : connections_) {
    c.sink->AddRef();
    sinks.push_back(c.sink);
  }
  return sinks;
}

// Compares the pointers that Advise stored, as snapshot() returns them. A sink advised twice has
// two cookies and stays connected until both are gone.
bool ConnectionPoint::connected(IDispatch* sink) const {
  return std::any_of(connections_.begin(), connections_.end(), [sink](const Connection& c) { return c.sink == sink; });
}

// The flag is set and the list emptied before any Release, so a sink that calls back finds no
// connections and cannot add one. A repeated call, as from the destructor, finds nothing to
// release.
void ConnectionPoint::close() {
  closed_ = true;
  std::vector<Connection> gone;
  gone.swap(connections_);
  for (const Connection& c : gone) c.sink->Release();
}

}  // namespace vek::ocx
