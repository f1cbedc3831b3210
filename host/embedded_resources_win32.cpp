// On Windows the carried libraries are real resources of the module (type
// 10, RCDATA, compiled in by windres): they are looked up in the resource
// section of the module that holds this code.
#include "host/embedded_resources.h"

#include "platform/module_info.h"

namespace vek::host {

std::optional<std::span<const uint8_t>> embeddedResource(int32_t id, int32_t type) {
  // Any address inside this module names the module: this function's own.
  return platform::moduleResource(reinterpret_cast<const void*>(&embeddedResource), type, id);
}

}  // namespace vek::host
