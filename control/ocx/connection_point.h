// The connection point of the event interface __VekEncode. It is part of the
// control object: its references are the control's, and it answers
// QueryInterface for IUnknown and IConnectionPoint only.
//
// Events go synchronously, on the calling thread, to every sink connected
// when the event starts; a sink that disconnects another during an event
// stops it from getting that event. Once the control's destruction begins
// (close()), no sink is called again.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <vector>

namespace vek::ocx {

// The owner's count of events in progress.
class EventScopes {
 public:
  virtual void eventStarted() = 0;
  // May end the owner.
  virtual void eventEnded() = 0;

 protected:
  ~EventScopes() = default;
};

class EventScope {
 public:
  explicit EventScope(EventScopes& scopes) : scopes_(scopes) { scopes_.eventStarted(); }
  ~EventScope() { scopes_.eventEnded(); }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  EventScopes& scopes_;
};

class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer& owner, EventScopes& scopes) : owner_(owner), scopes_(scopes) {}
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  // Calls event `id` on every sink with `args` (in IDispatch order: last
  // argument first). `prepare` refills the arguments before each sink, so
  // each gets its own copies.
  // The control is not ended inside an event: a handler that releases its
  // last reference closes the point at once (no further sink is called) and
  // the control ends when the event is over (EventScope).
  template <typename Prepare>
  void fire(DISPID id, VARIANTARG* args, UINT count, Prepare&& prepare) {
    EventScope scope(scopes_);
    for (IDispatch* sink : snapshot()) {
      if (!closed_ && connected(sink)) {
        prepare();
        DISPPARAMS params{args, nullptr, count, 0};
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
      }
      sink->Release();
    }
  }

  // No event from now on; the sinks are let go.
  void close();

 private:
  struct Connection {
    DWORD cookie;
    IDispatch* sink;
  };
  // The sinks connected now, each with a reference of the caller's.
  std::vector<IDispatch*> snapshot() const;
  bool connected(IDispatch* sink) const;

  IConnectionPointContainer& owner_;
  EventScopes& scopes_;
  std::vector<Connection> connections_;
  DWORD nextCookie_ = 1;
  bool closed_ = false;
};

}  // namespace vek::ocx
