// What the loader knows of the module (program, DLL or shared library) that
// holds a given address of code or data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vek::platform {

// The file the module holding `address` was loaded from; empty when the
// loader cannot say.
std::string moduleFileName(const void* address);

// The bytes of the resource `type`/`id` that the module holding `address`
// carries in its resource section (Windows), valid while the module stays
// loaded; nullopt when it has none. Shared libraries on Linux have no
// resource section: there it is always nullopt, and a module carries its
// resources as cmake/EmbedResources.cmake embeds them.
std::optional<std::span<const uint8_t>> moduleResource(const void* address, int32_t type, int32_t id);

}  // namespace vek::platform
