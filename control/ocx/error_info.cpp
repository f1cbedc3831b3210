// ControlError and other exceptions as HRESULT and IErrorInfo.
#include "control/ocx/error_info.h"

#include <windows.h>

#include <oleauto.h>

#include <vek/VekEncode.h>
#include <new>

#include "control/ocx/bstr_text.h"
#include "control/ocx/com_module.h"
#include "control/ocx/generated_idl.h"

namespace vek::ocx {
namespace {

// Turns the exception being handled into an HRESULT and leaves its text in the thread's error
// info. currentExceptionResult() sorts the exception by type, and raiseComError() records the
// description here before it returns the code. If no error info can be created, the code is
// returned all the same.
void setErrorInfo(const std::string& description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  BSTR text = nullptr;
  try {
    text = toBstr(description);
  } catch (const std::bad_alloc&) {
    // The error is still raised, without its text.
  }
  create->SetGUID(IID__VekEncode);
  create->SetSource(const_cast<LPOLESTR>(kVersionIndependentProgId));
  create->SetDescription(text);
  SysFreeString(text);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace

HRESULT controlErrorResult(int32_t number) {
  // Only the low 16 bits are kept: 5 gives 0x800A0005, and so does 65541.
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, static_cast<uint32_t>(number) & 0xFFFFu);
}

HRESULT raiseComError(HRESULT result, const std::string& description) {
  setErrorInfo(description);
  return result;
}

HRESULT currentExceptionResult() noexcept {
  try {
    // Rethrowing needs an exception in progress, so this must be called from a catch block.
    // std::exception comes after its derived types, which it would otherwise catch.
    throw;
  } catch (const ControlError& e) {
    return raiseComError(controlErrorResult(e.number()), e.what());
  } catch (const std::bad_alloc&) {
    return raiseComError(E_OUTOFMEMORY, "Out of memory");
  } catch (const std::exception& e) {
    return raiseComError(E_UNEXPECTED, std::string("Unexpected error : ") + e.what());
  } catch (...) {
    return raiseComError(E_UNEXPECTED, "Unexpected error");
  }
}

}  // namespace vek::ocx
