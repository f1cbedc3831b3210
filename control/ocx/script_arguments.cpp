// Typed copies of by-reference VARIANT arguments, and their return.
#include "control/ocx/script_arguments.h"

#include <oleauto.h>

namespace vek::ocx {
namespace {

// The pointed-to type of an in/out parameter this adapts, or VT_EMPTY.
VARTYPE inOutTarget(const ELEMDESC& parameter) {
  const TYPEDESC& type = parameter.tdesc;
  if (type.vt != VT_PTR || type.lptdesc == nullptr) return VT_EMPTY;
  if ((parameter.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0) return VT_EMPTY;
  const VARTYPE target = type.lptdesc->vt;
  const bool adapted = target == VT_I4 || target == VT_BSTR || target == VT_BOOL;
  return adapted ? target : static_cast<VARTYPE>(VT_EMPTY);
}

// The function description of method `id`, released by the caller.
FUNCDESC* findMethod(ITypeInfo* info, DISPID id) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) return nullptr;
  const WORD count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    if (function->memid == id && function->invkind == INVOKE_FUNC) return function;
    info->ReleaseFuncDesc(function);
  }
  return nullptr;
}

}  // namespace

ScriptArguments::~ScriptArguments() {
  for (Copy& copy : copies_) VariantClear(&copy.value);
}

HRESULT ScriptArguments::adapt(ITypeInfo* info, DISPID id, DISPPARAMS* params, UINT* badArgument) {
  original_ = params;
  if (params == nullptr || params->cArgs == 0 || params->cNamedArgs != 0) return S_OK;
  FUNCDESC* function = findMethod(info, id);
  if (function == nullptr) return S_OK;
  arguments_.assign(params->rgvarg, params->rgvarg + params->cArgs);
  // Copies are made once, so the pointers into them stay put.
  copies_.reserve(params->cArgs);
  HRESULT hr = S_OK;
  const UINT given = params->cArgs;
  const UINT declared = static_cast<UINT>(function->cParams);
  for (UINT i = 0; i < declared && i < given && SUCCEEDED(hr); ++i)
    hr = adaptArgument(function->lprgelemdescParam[i], given - 1 - i, badArgument);
  info->ReleaseFuncDesc(function);
  if (FAILED(hr) || copies_.empty()) return hr;
  params_ = *params;
  params_.rgvarg = arguments_.data();
  adapted_ = true;
  return S_OK;
}

HRESULT ScriptArguments::adaptArgument(const ELEMDESC& parameter, UINT position, UINT* badArgument) {
  VARIANTARG& argument = arguments_[position];
  const VARTYPE target = inOutTarget(parameter);
  if (target == VT_EMPTY || V_VT(&argument) != (VT_BYREF | VT_VARIANT)) return S_OK;
  Copy copy{};
  VariantInit(&copy.value);
  copy.variable = V_VARIANTREF(&argument);
  if (FAILED(VariantChangeType(&copy.value, copy.variable, 0, target))) {
    if (badArgument != nullptr) *badArgument = position;
    return DISP_E_TYPEMISMATCH;
  }
  copies_.push_back(copy);
  VARIANT& value = copies_.back().value;
  V_VT(&argument) = static_cast<VARTYPE>(VT_BYREF | target);
  V_BYREF(&argument) = &V_I4(&value);  // the value's storage, whichever type
  return S_OK;
}

void ScriptArguments::storeBack() {
  if (!adapted_) return;
  for (Copy& copy : copies_) VariantCopy(copy.variable, &copy.value);
}

}  // namespace vek::ocx
