// In/out arguments from scripting hosts. VBScript passes every variable by
// reference as a VARIANT (VT_BYREF | VT_VARIANT); the type library's
// dispatcher refuses that for a typed in/out parameter ([in, out] long* or
// BSTR*) with a type mismatch, so Read_ID3_v1_tag and Read_ID3_v2_tag could
// not be called from a script. ScriptArguments gives each such argument a
// typed copy of the variable's value for the call, and afterwards stores the
// copy's value back into the variable, also when the call failed (its
// effects up to an error stay).
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <vector>

namespace vek::ocx {

class ScriptArguments {
 public:
  // Adapts `params` for the method `id` of `info`. Fails with
  // DISP_E_TYPEMISMATCH (and the argument's position in *badArgument) when
  // a variable's value cannot become the parameter's type.
  HRESULT adapt(ITypeInfo* info, DISPID id, DISPPARAMS* params, UINT* badArgument);
  // What to pass to the dispatcher: the adapted arguments, or the caller's.
  DISPPARAMS* params() { return adapted_ ? &params_ : original_; }
  // Stores the typed copies back into the caller's variables.
  void storeBack();

  ScriptArguments() = default;
  ~ScriptArguments();
  ScriptArguments(const ScriptArguments&) = delete;
  ScriptArguments& operator=(const ScriptArguments&) = delete;

 private:
  struct Copy {
    VARIANT value;
    VARIANT* variable;
  };
  HRESULT adaptArgument(const ELEMDESC& parameter, UINT position, UINT* badArgument);

  DISPPARAMS* original_ = nullptr;
  DISPPARAMS params_{};
  std::vector<VARIANTARG> arguments_;
  std::vector<Copy> copies_;
  bool adapted_ = false;
};

}  // namespace vek::ocx
