// The Windows control through COM as a Visual Basic host drives it: created
// by its ProgID, every method called late-bound (GetIDsOfNames, then Invoke
// with the arguments in reverse order, in/out ones by reference), its events
// received by a sink on its connection point, its timer run by this thread's
// message loop. Strings cross as BSTR, UTF-8 on this side.
#pragma once

#include <memory>
#include <string>

#include "tests/control_parity/control_calls.h"

namespace vek::parity {

inline constexpr const wchar_t* kControlProgId = L"VekMP3Encode100.VekEncode";
inline constexpr const char* kOcxFile = "zoraz3ada100s.ocx";

// The OCX beside this program, where the build puts it; empty when there is none.
std::string ocxBesideThisProgram();

// Creates the control on the calling thread (which has called OleInitialize
// and runs the message loop); null with `whyNot` set when it cannot be created.
std::unique_ptr<ControlDriver> makeComDriver(std::string& whyNot);

}  // namespace vek::parity
