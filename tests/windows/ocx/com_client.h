// A COM client of the control as a Visual Basic host drives it: created by
// ProgID, methods called late-bound through IDispatch (by name, arguments as
// VARIANTs, in/out arguments by reference), events received by a sink object
// connected to the control's connection point, and a message loop that runs
// the control's timer.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <olectl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek::ocxtest {

// The control's COM identity, written out here so that the tests check the
// module against it.
inline constexpr const wchar_t* kProgId = L"VekMP3Encode100.VekEncode";
// {1FE6C5BD-72A0-499E-91E1-7FE2C8BA7F4E}
inline constexpr GUID kEventsIid = {0x1fe6c5bd, 0x72a0, 0x499e, {0x91, 0xe1, 0x7f, 0xe2, 0xc8, 0xba, 0x7f, 0x4e}};
// {DF1177A6-0B47-4989-B95D-495B1328B212}
inline constexpr GUID kInterfaceIid = {0xdf1177a6, 0x0b47, 0x4989, {0xb9, 0x5d, 0x49, 0x5b, 0x13, 0x28, 0xb2, 0x12}};
// {24A10FE7-527B-436D-99D1-90C374982725}
inline constexpr GUID kClassId = {0x24a10fe7, 0x527b, 0x436d, {0x99, 0xd1, 0x90, 0xc3, 0x74, 0x98, 0x27, 0x25}};
// {FDB5E6B9-D653-46DC-8101-EBA1A54E3BFF}
inline constexpr GUID kLibraryId = {0xfdb5e6b9, 0xd653, 0x46dc, {0x81, 0x01, 0xeb, 0xa1, 0xa5, 0x4e, 0x3b, 0xff}};

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);
std::string utf8(BSTR text);

// OleInitialize for the test's thread (a single-threaded apartment).
class OleSession {
 public:
  OleSession();
  ~OleSession();
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;
};

// One argument of a late-bound call, owning what it holds.
class Arg {
 public:
  Arg(long value);
  Arg(int value) : Arg(static_cast<long>(value)) {}
  Arg(const std::string& utf8Text);
  Arg(const char* utf8Text) : Arg(std::string(utf8Text)) {}
  // In/out: the callee reads and writes the caller's variable.
  static Arg ref(long* variable);
  static Arg ref(BSTR* variable);
  Arg(Arg&& other) noexcept;
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  ~Arg();
  const VARIANTARG& variant() const { return value_; }

 private:
  Arg() { VariantInit(&value_); }
  VARIANTARG value_;
};

struct CallResult {
  HRESULT hr = E_FAIL;
  VARIANT value{};
  EXCEPINFO exception{};
  CallResult() = default;
  CallResult(CallResult&& other) noexcept;
  CallResult(const CallResult&) = delete;
  ~CallResult();
  long number() const;  // the 32-bit result
  std::string text() const;
};

struct Event {
  DISPID id = 0;  // 1 ErrorCode, 2 Finished, 3 Progress, 4 ID3v1GenreList
  long number = 0;
  std::string text;
  bool clear = false;
  std::string describe() const;
};

// The sink of __VekEncode events: records each event and then scribbles
// over the by-reference arguments, which the control must ignore.
class EventRecorder : public IDispatch {
 public:
  static EventRecorder* create();  // one reference, the caller's

  std::vector<Event> events;
  // Called with each event after it is recorded.
  std::function<void(const Event&)> onEvent;
  bool finished() const;
  // The events after the first `from`, described one a line.
  std::string describe(size_t from = 0) const;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  EventRecorder() = default;
  virtual ~EventRecorder() = default;
  LONG references_ = 1;
};

// A control created by ProgID, with a recorder connected to its events.
class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  CallResult call(const wchar_t* method, std::vector<Arg> args = {});
  EventRecorder& events() { return *recorder_; }
  IDispatch* dispatch() { return dispatch_; }
  // Lets go of the control (its last reference when no one else holds it).
  void release();

 private:
  IDispatch* dispatch_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  EventRecorder* recorder_ = nullptr;
};

// Runs the thread's message loop until `done` or `timeoutMs` passed; says
// whether `done` became true.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 120000);
// Runs the message loop for `ms` (to see that nothing arrives meanwhile).
void pumpFor(DWORD ms);

}  // namespace vek::ocxtest
