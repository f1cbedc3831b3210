// The About box's fixed text, which hosts that cannot show the box (the
// command-line program without a display) print instead.
#pragma once

#include "control/control_title.h"

namespace vek::control {

inline constexpr const char* kAboutText =
    "ActiveX OCX to encode wav pcm in mp3 files , the code is optimized for new processors , "
    "ability to pause resume and cancel the execution , full ID3 v1 v1.1 v2 tags support in read "
    "and write mode , it has progress information support , VBR support , ability to change the "
    "priority level of the encoding process\r\n";

}  // namespace vek::control
