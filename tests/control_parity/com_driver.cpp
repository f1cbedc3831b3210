// The COM driver: a late-bound IDispatch client, an event sink for the
// control's source interface, and a message loop that runs its timer.
#include "tests/control_parity/com_driver.h"

#include <ocidl.h>
#include <oleauto.h>
#include <windows.h>

#include <filesystem>
#include <vector>

namespace vek::parity {
namespace {

// The control's source interface, __VekEncode.
const IID kEventsDiid = {0x1FE6C5BD, 0x72A0, 0x499E, {0x91, 0xE1, 0x7F, 0xE2, 0xC8, 0xBA, 0x7F, 0x4E}};

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string utf8(BSTR text) { return text ? utf8(text, ::SysStringLen(text)) : std::string(); }

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// The number a Visual Basic host sees in Err.Number for a failed call: n
// for an HRESULT of the control facility, else the HRESULT itself.
int32_t errNumberOf(HRESULT hr) {
  if (HRESULT_FACILITY(hr) == FACILITY_CONTROL) return HRESULT_CODE(hr);
  return static_cast<int32_t>(hr);
}

// Receives the four events and writes each as a line. Every argument must
// come by reference; one that does not is written as what it is, so the
// line no longer matches.
// COM interfaces have no virtual destructor by design: an object ends
// through its own Release, never by delete through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EventSink final : public IDispatch {
 public:
  explicit EventSink(std::vector<std::string>& lines) : lines_(lines) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kEventsDiid) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the driver, which disconnects it first.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    const UINT n = params ? params->cArgs : 0;
    // Arguments arrive last first.
    auto arg = [&](UINT i) -> VARIANTARG& { return params->rgvarg[n - 1 - i]; };
    switch (id) {
      case 1:
        if (n != 2) return record("ErrorCode with " + std::to_string(n) + " arguments");
        return record("ErrorCode " + longOf(arg(0)) + " " + textOf(arg(1)));
      case 2: return record(n == 0 ? "Finished" : "Finished with arguments");
      case 3:
        if (n != 1) return record("Progress with " + std::to_string(n) + " arguments");
        return record("Progress " + longOf(arg(0)));
      case 4:
        if (n != 2) return record("ID3v1GenreList with " + std::to_string(n) + " arguments");
        return record("ID3v1GenreList " + boolOf(arg(0)) + " " + textOf(arg(1)));
      default: return record("event " + std::to_string(id));
    }
  }

 private:
  HRESULT record(std::string line) {
    lines_.push_back(std::move(line));
    return S_OK;
  }
  static std::string notByReference(const VARIANTARG& v) { return "(vt " + std::to_string(v.vt) + ")"; }
  static std::string longOf(const VARIANTARG& v) {
    return v.vt == (VT_I4 | VT_BYREF) ? std::to_string(*v.plVal) : notByReference(v);
  }
  static std::string textOf(const VARIANTARG& v) {
    return v.vt == (VT_BSTR | VT_BYREF) ? utf8(*v.pbstrVal) : notByReference(v);
  }
  static std::string boolOf(const VARIANTARG& v) {
    if (v.vt != (VT_BOOL | VT_BYREF)) return notByReference(v);
    if (*v.pboolVal == VARIANT_TRUE) return "true";
    if (*v.pboolVal == VARIANT_FALSE) return "false";
    return "(bool " + std::to_string(*v.pboolVal) + ")";
  }

  std::vector<std::string>& lines_;
};
#pragma GCC diagnostic pop

// One call's arguments: the VARIANTs in reverse order, and the storage the
// by-reference ones point into.
class CallArguments {
 public:
  CallArguments(const MethodShape& method, const std::vector<std::string>& args)
      : longs_(args.size()), texts_(args.size(), nullptr), variants_(args.size()) {
    for (size_t i = 0; i < args.size(); ++i) {
      VARIANTARG& v = variants_[args.size() - 1 - i];
      ::VariantInit(&v);
      const char kind = method.params[i];
      if (kind == 'N' || kind == 'n') longs_[i] = std::stol(args[i]);
      if (kind == 'T' || kind == 't') texts_[i] = ::SysAllocString(wide(args[i]).c_str());
      switch (kind) {
        case 'N': v.vt = VT_I4, v.lVal = longs_[i]; break;
        case 'n': v.vt = VT_I4 | VT_BYREF, v.plVal = &longs_[i]; break;
        case 'T': v.vt = VT_BSTR, v.bstrVal = texts_[i]; break;
        case 't': v.vt = VT_BSTR | VT_BYREF, v.pbstrVal = &texts_[i]; break;
      }
    }
  }
  ~CallArguments() {
    for (BSTR text : texts_) ::SysFreeString(text);
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  DISPPARAMS params() { return {variants_.data(), nullptr, static_cast<UINT>(variants_.size()), 0}; }

  // The by-reference arguments after the call, in parameter order.
  std::vector<std::string> outs(const MethodShape& method) const {
    std::vector<std::string> outs;
    for (size_t i = 0; i < method.params.size(); ++i) {
      if (method.params[i] == 'n') outs.push_back(std::to_string(longs_[i]));
      if (method.params[i] == 't') outs.push_back(utf8(texts_[i]));
    }
    return outs;
  }

 private:
  std::vector<LONG> longs_;
  std::vector<BSTR> texts_;
  std::vector<VARIANTARG> variants_;
};

std::string valueOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return std::string(kEmptyResult);
    case VT_BSTR: return utf8(v.bstrVal);
    case VT_I4: return std::to_string(v.lVal);
    default: return "(vt " + std::to_string(v.vt) + ")";
  }
}

// What a failed Invoke raised: from EXCEPINFO, or from the thread's
// IErrorInfo when the call failed without one.
RaisedError raisedBy(HRESULT hr, EXCEPINFO& excep) {
  RaisedError raised;
  if (hr == DISP_E_EXCEPTION) {
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    raised.number = errNumberOf(excep.scode ? excep.scode : static_cast<HRESULT>(excep.wCode));
    raised.description = utf8(excep.bstrDescription);
    return raised;
  }
  raised.number = errNumberOf(hr);
  IErrorInfo* info = nullptr;
  if (::GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    info->GetDescription(&description);
    raised.description = utf8(description);
    ::SysFreeString(description);
    info->Release();
  } else {
    raised.description = "HRESULT " + hex(hr);
  }
  return raised;
}

class ComDriver : public ControlDriver {
 public:
  ComDriver() : sink_(events) {}
  ~ComDriver() override { release(); }

  // The sink stays connected to the end, so an event the control raised
  // while it ends would still be recorded. The connection point holds the
  // control, so its release is the last one: the control cancels a running
  // job and unloads its engine.
  void release() override {
    if (control_) control_->Release();
    if (point_) point_->Release();
    control_ = nullptr;
    point_ = nullptr;
  }
  ComDriver(const ComDriver&) = delete;
  ComDriver& operator=(const ComDriver&) = delete;

  bool create(std::string& whyNot) {
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(kControlProgId, &clsid);
    if (FAILED(hr)) return fail(whyNot, "the ProgID VekMP3Encode100.VekEncode is not registered", hr);
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&control_));
    if (FAILED(hr)) return fail(whyNot, "CoCreateInstance", hr);
    IConnectionPointContainer* container = nullptr;
    hr = control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return fail(whyNot, "no IConnectionPointContainer", hr);
    hr = container->FindConnectionPoint(kEventsDiid, &point_);
    container->Release();
    if (FAILED(hr)) return fail(whyNot, "no connection point for __VekEncode", hr);
    hr = point_->Advise(&sink_, &cookie_);
    if (FAILED(hr)) return fail(whyNot, "Advise", hr);
    return true;
  }

  CallResult call(const MethodShape& method, const std::vector<std::string>& args) override {
    CallResult r;
    if (!control_) {
      r.value = "(released)";
      return r;
    }
    std::wstring name = wide(std::string(method.name));
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      r.value = "(GetIDsOfNames " + hex(hr) + ")";
      return r;
    }
    CallArguments arguments(method, args);
    DISPPARAMS params = arguments.params();
    VARIANT result;
    ::VariantInit(&result);
    EXCEPINFO excep{};
    UINT badArgument = 0;
    hr = control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &excep, &badArgument);
    if (FAILED(hr)) {
      r.raised = raisedBy(hr, excep);
    } else {
      r.value = valueOf(result);
      // The DISPIDs are the slot numbers, 1 to 14.
      const DISPID slot = static_cast<DISPID>(&method - kMethods) + 1;
      if (id != slot) r.value = "(DISPID " + std::to_string(id) + ", not " + std::to_string(slot) + ")";
      r.outs = arguments.outs(method);
    }
    ::SysFreeString(excep.bstrSource);
    ::SysFreeString(excep.bstrDescription);
    ::SysFreeString(excep.bstrHelpFile);
    ::VariantClear(&result);
    return r;
  }

  bool pumpUntil(const std::function<bool()>& done, int boundMs) override {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(boundMs);
    for (;;) {
      MSG msg;
      while (!done() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      if (done()) return true;
      const ULONGLONG now = ::GetTickCount64();
      if (now >= end) return false;
      // Waits for the next message (the timer's among them), not for a time.
      ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }

 private:
  static bool fail(std::string& whyNot, const std::string& what, HRESULT hr) {
    whyNot = what + " (" + hex(hr) + ")";
    return false;
  }

  EventSink sink_;
  IDispatch* control_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace

std::string ocxBesideThisProgram() {
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return {};
  const std::filesystem::path ocx = std::filesystem::path(self).parent_path() / kOcxFile;
  return std::filesystem::exists(ocx) ? ocx.string() : std::string();
}

std::unique_ptr<ControlDriver> makeComDriver(std::string& whyNot) {
  auto driver = std::make_unique<ComDriver>();
  if (!driver->create(whyNot)) return nullptr;
  return driver;
}

}  // namespace vek::parity
