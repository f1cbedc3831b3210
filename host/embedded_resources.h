// The resources that cmake/EmbedResources.cmake embedded into the module this
// code is linked into (type 10, numeric ids).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vek::host {

inline constexpr int32_t kResourceTypeData = 10;  // RCDATA

// The bytes of resource `id` of `type` carried by this module; nullopt when the
// module carries no such resource (or none at all). The bytes live as long as
// the module stays loaded.
std::optional<std::span<const uint8_t>> embeddedResource(int32_t id, int32_t type = kResourceTypeData);

}  // namespace vek::host
