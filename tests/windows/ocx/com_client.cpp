// The late-bound client, its event recorder and the message loop.
#include "tests/windows/ocx/com_client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace vek::ocxtest {

// The first conversion only measures, the second fills the buffer. Passing the length keeps
// embedded nulls and adds no terminator. Empty text returns early because the API rejects a length
// of 0.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A null BSTR is a valid empty string, and SysStringLen gives 0 for it. The stored length is used,
// so embedded nulls survive.
std::string utf8(BSTR text) { return utf8(std::wstring(text == nullptr ? L"" : text, SysStringLen(text))); }

// OleInitialize returns S_FALSE when COM is already initialised on the thread, which fails this
// expectation too.
OleSession::OleSession() { EXPECT_EQ(OleInitialize(nullptr), S_OK); }
OleSession::~OleSession() { OleUninitialize(); }

Arg::Arg(long value) : Arg() {
  V_VT(&value_) = VT_I4;
  V_I4(&value_) = value;
}

// The variant owns the new BSTR; the destructor's VariantClear frees it.
Arg::Arg(const std::string& utf8Text) : Arg() {
  const std::wstring text = wide(utf8Text);
  V_VT(&value_) = VT_BSTR;
  V_BSTR(&value_) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The variant only points at the caller's variable, which must outlive the call. VariantClear does
// not free what a VT_BYREF variant refers to, so a string in the BSTR overload stays the caller's
// to free.
Arg Arg::ref(long* variable) {
  Arg arg;
  V_VT(&arg.value_) = VT_BYREF | VT_I4;
  V_I4REF(&arg.value_) = variable;
  return arg;
}

Arg Arg::ref(BSTR* variable) {
  Arg arg;
  V_VT(&arg.value_) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&arg.value_) = variable;
  return arg;
}

// The bits are taken over, then the source is reset with VariantInit rather than VariantClear:
// clearing would free the BSTR that now belongs to this object.
Arg::Arg(Arg&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
Arg::~Arg() { VariantClear(&value_); }

// Value and exception strings change owner here; emptying the source keeps its destructor from
// freeing them a second time.
CallResult::CallResult(CallResult&& other) noexcept : hr(other.hr), value(other.value), exception(other.exception) {
  VariantInit(&other.value);
  other.exception = EXCEPINFO{};
}

CallResult::~CallResult() {
  VariantClear(&value);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
}

// A result of another type gives a marker instead of a misread union member, so a comparison in a
// test shows the mismatch.
long CallResult::number() const { return V_VT(&value) == VT_I4 ? V_I4(&value) : -999999; }
std::string CallResult::text() const { return V_VT(&value) == VT_BSTR ? utf8(V_BSTR(&value)) : "<not a string>"; }

std::string Event::describe() const {
  std::ostringstream out;
  switch (id) {
    case 1: out << "ErrorCode " << number << " \"" << text << "\""; break;
    case 2: out << "Finished"; break;
    case 3: out << "Progress " << number; break;
    case 4: out << "ID3v1GenreList " << (clear ? "true" : "false") << " \"" << text << "\""; break;
    default: out << "event " << id;
  }
  return out.str();
}

EventRecorder* EventRecorder::create() { return new EventRecorder(); }

bool EventRecorder::finished() const {
  for (const Event& e : events)
    if (e.id == 2) return true;
  return false;
}

// Starting at an earlier events.size() describes just the events since then; a start at or past
// the end gives an empty string.
std::string EventRecorder::describe(size_t from) const {
  std::string out;
  for (size_t i = from; i < events.size(); ++i) out += events[i].describe() + "\n";
  return out;
}

STDMETHODIMP EventRecorder::QueryInterface(REFIID iid, void** out) {
  // The events interface is called through IDispatch::Invoke, so the IDispatch pointer serves for
  // all three identifiers.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kEventsIid)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventRecorder::AddRef() { return static_cast<ULONG>(++references_); }
STDMETHODIMP_(ULONG) EventRecorder::Release() {
  // The count is copied to a local because the member no longer exists after the delete. The
  // delete is also why the recorder has to live on the heap.
  const LONG left = --references_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}
STDMETHODIMP EventRecorder::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}
STDMETHODIMP EventRecorder::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP EventRecorder::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// Checks an event's arguments, records them, then writes other values back through the references,
// as a host's handler may. Arguments arrive in reverse: for event 1 the number is args[1] and the
// text args[0].
STDMETHODIMP EventRecorder::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  Event event;
  event.id = id;
  VARIANTARG* args = params->rgvarg;  // the last argument first
  const UINT count = params->cArgs;
  // Every argument must come by reference, with the type of its event.
  auto expect = [&](UINT position, VARTYPE type) {
    EXPECT_LT(position, count);
    EXPECT_EQ(V_VT(&args[position]), VT_BYREF | type) << "event " << id << " argument " << position;
    return position < count && V_VT(&args[position]) == (VT_BYREF | type);
  };
  // A wrong type fails the test and skips the reading, but the event is still recorded with its
  // id.
  if (id == 1 && expect(1, VT_I4) && expect(0, VT_BSTR)) {
    // The values are copied out before the caller's variables are overwritten. The old BSTR is
    // freed before its slot takes a new one, which the caller then owns.
    event.number = *V_I4REF(&args[1]);
    event.text = utf8(*V_BSTRREF(&args[0]));
    *V_I4REF(&args[1]) = -77;
    SysFreeString(*V_BSTRREF(&args[0]));
    *V_BSTRREF(&args[0]) = SysAllocString(L"overwritten");
  } else if (id == 3 && expect(0, VT_I4)) {
    event.number = *V_I4REF(&args[0]);
    *V_I4REF(&args[0]) = -77;
  } else if (id == 4 && expect(1, VT_BOOL) && expect(0, VT_BSTR)) {
    // VARIANT_TRUE is -1, so a flag sent as 1 is recorded as false.
    event.clear = *V_BOOLREF(&args[1]) == VARIANT_TRUE;
    event.text = utf8(*V_BSTRREF(&args[0]));
    *V_BOOLREF(&args[1]) = VARIANT_TRUE;
    SysFreeString(*V_BSTRREF(&args[0]));
    *V_BSTRREF(&args[0]) = SysAllocString(L"overwritten");
  } else if (id == 2) {
    EXPECT_EQ(count, 0u);
  }
  // Stored before the callback runs, so finished() and describe() already include this event when
  // called from there.
  events.push_back(event);
  if (onEvent) onEvent(events.back());
  return S_OK;
}

// Creates the control by ProgID and connects the recorder to its events. A failed step is reported
// as a test failure and ends the setup; later methods therefore test the pointers before using
// them.
Control::Control() : recorder_(EventRecorder::create()) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  EXPECT_EQ(hr, S_OK) << "the ProgID is not registered";
  if (FAILED(hr)) return;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  EXPECT_EQ(hr, S_OK);
  if (FAILED(hr)) return;
  IConnectionPointContainer* container = nullptr;
  EXPECT_EQ(dispatch_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  if (container == nullptr) return;
  EXPECT_EQ(container->FindConnectionPoint(kEventsIid, &point_), S_OK);
  container->Release();
  if (point_ != nullptr) {
    EXPECT_EQ(point_->Advise(recorder_, &cookie_), S_OK);
  }
}

Control::~Control() {
  // Unadvise needs the connection point alive, so it comes before release(). If a test has already
  // called release(), both pointers are null and this is skipped.
  if (point_ != nullptr && dispatch_ != nullptr) point_->Unadvise(cookie_);
  release();
  if (recorder_ != nullptr) recorder_->Release();
}

// Nulling the pointers makes a second call harmless and lets call() return early. The recorder
// keeps its own reference, so its events can still be read afterwards.
void Control::release() {
  if (point_ != nullptr) point_->Release();
  point_ = nullptr;
  if (dispatch_ != nullptr) dispatch_->Release();
  dispatch_ = nullptr;
}

CallResult Control::call(const wchar_t* method, std::vector<Arg> args) {
  CallResult result;
  if (dispatch_ == nullptr) return result;
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(method);
  result.hr = dispatch_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(result.hr)) return result;
  // IDispatch expects the last argument first: a call with 1, "a" passes {"a", 1}. These are
  // bitwise copies that are never cleared; args remains the owner and lives until the call
  // returns.
  std::vector<VARIANTARG> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->variant());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  UINT badArgument = 0;
  result.hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.value,
                                &result.exception, &badArgument);
  return result;
}

// Runs the thread's messages until done() holds or the time is up. It asks after each message, so
// it stops at once and leaves later messages queued, and again on an empty queue, for conditions
// that no message changes.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (done()) return true;
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    // Tested only once the queue is empty, so a timeout of 0 still delivers the messages already
    // waiting. Past this test the remaining time is above zero, and the subtraction below cannot
    // wrap.
    if (now >= deadline) return false;
    // With no handles to wait for, this sleeps until new input arrives or the remaining time has
    // passed, without spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

void pumpFor(DWORD ms) {
  // The condition is never met, so only the timeout ends the loop.
  pumpUntil([] { return false; }, ms);
}

}  // namespace vek::ocxtest
