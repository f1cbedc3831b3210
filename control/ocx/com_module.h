// What the control module keeps for all its COM objects: its own handle, the
// count of live objects and of class-factory locks (DllCanUnloadNow), and the
// fixed names of its COM identity.
#pragma once

#include <windows.h>

#include <string>

namespace vek::ocx {

inline constexpr const wchar_t* kProgId = L"VekMP3Encode100.VekEncode.1";
inline constexpr const wchar_t* kVersionIndependentProgId = L"VekMP3Encode100.VekEncode";
inline constexpr const wchar_t* kClassDescription = L"Vek MP3 Encoder OCX 1.0.0";

// The module this code is linked into (set by DllMain).
HINSTANCE moduleHandle();
// The module's full path, as registration and the type library loader use it.
std::wstring modulePath();

void objectCreated();
void objectDestroyed();
void lockServer(bool lock);
bool serverInUse();

}  // namespace vek::ocx
