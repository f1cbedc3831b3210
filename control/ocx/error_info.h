// Errors at the COM boundary. A vek::ControlError with number n and text t
// becomes MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, n) with IErrorInfo
// set (description t, source the ProgID): Visual Basic and VBScript show
// Err.Number n and Err.Description t. Any other exception becomes
// E_UNEXPECTED (E_OUTOFMEMORY for std::bad_alloc) with error info. Nothing
// escapes a COM method.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace vek::ocx {

HRESULT controlErrorResult(int32_t number);
// Sets the thread's error info and returns the HRESULT for it.
HRESULT raiseComError(HRESULT result, const std::string& description);
// The HRESULT and error info of the exception being handled.
HRESULT currentExceptionResult() noexcept;

// Runs a method's body; the effects it had before throwing stay.
template <typename Body>
HRESULT guarded(Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return currentExceptionResult();
  }
}

}  // namespace vek::ocx
