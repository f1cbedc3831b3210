// The control's fixed title: what ControlName returns and the About box shows.
#pragma once

namespace vek::control {

inline constexpr const char* kControlTitle = "Vek MP3 Encoder OCX 1.0.0";

}  // namespace vek::control
