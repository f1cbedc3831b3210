// What a host object takes from the module it lives in: the carried libraries,
// the module's root name and the support contact address. Injectable, so that
// tests can give other resources and names; thisModule() is what the control
// uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vek::host {

// The bytes of resource `id` (type 10), or nullopt when there is none. The
// bytes must stay valid for as long as a host may read them.
using ResourceReader = std::function<std::optional<std::span<const uint8_t>>(int32_t id)>;

struct HostEnvironment {
  ResourceReader resource;
  // The module's file name without folder and extension ("zoraz3ada100s" for
  // zoraz3ada100s.so); it names the engine library copies.
  std::string rootName;
  // Appended to every "please contact the developer " message.
  std::string supportAddress;

  // The resources embedded into the module this code is linked into (see
  // cmake/EmbedResources.cmake), the root name of that module's own file as
  // the loader reports it (platform::moduleFileName), and the build-time support address
  // vek::settings::kSupportAddress.
  static HostEnvironment thisModule();
};

// The root name of a module file path: the name after the last '/' (or '\'),
// without what follows its last '.' ("zoraz3ada100s" for
// "/opt/vek/zoraz3ada100s.so"). A name without a dot is kept whole.
std::string moduleRootName(const std::string& path);

}  // namespace vek::host
