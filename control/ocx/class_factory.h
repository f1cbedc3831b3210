// The class factory of VekEncode: one static object for the module's life; its
// references do not count, LockServer does.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace vek::ocx {

IClassFactory& classFactory();

}  // namespace vek::ocx
