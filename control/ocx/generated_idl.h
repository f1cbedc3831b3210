// The declarations widl generates from VekMP3Encode100.idl: the interface
// _VekEncode, the dispinterface __VekEncode and the identifiers.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include "VekMP3Encode100.h"
