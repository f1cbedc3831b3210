// vek::VekEncode on the real host objects of this module.
#include <vek/VekEncode.h>

#include "control/encode_control.h"
#include "control/mp3_class_link.h"
#include "platform/path_map.h"

namespace vek {

VekEncode::VekEncode(VekEncodeEvents* events)
    : VekEncode(std::make_unique<Impl>(std::make_unique<control::MP3ClassLink>(), events)) {}

std::optional<std::string> toWindowsPath(const std::string& posixPath) { return platform::toWindowsPath(posixPath); }

}  // namespace vek
