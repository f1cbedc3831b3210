// The default environment of the host objects: this module's own resources and
// file name.
#include "host/host_environment.h"

#include "host/embedded_resources.h"
#include "platform/module_info.h"
#include "vek_build_settings.h"

namespace vek::host {
namespace {

// The name the control is delivered under; used only when the loader cannot
// say which file this module came from.
constexpr const char* kDeliveredRootName = "zoraz3ada100s";

std::string thisModuleRootName() {
  // Any address inside this module names the module: this function's own.
  const std::string file = platform::moduleFileName(reinterpret_cast<const void*>(&thisModuleRootName));
  if (file.empty()) return kDeliveredRootName;
  std::string root = moduleRootName(file);
  return root.empty() ? std::string(kDeliveredRootName) : root;
}

}  // namespace

std::string moduleRootName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

HostEnvironment HostEnvironment::thisModule() {
  static const std::string root = thisModuleRootName();
  HostEnvironment env;
  env.resource = [](int32_t id) { return embeddedResource(id); };
  env.rootName = root;
  env.supportAddress = vek::settings::kSupportAddress;
  return env;
}

}  // namespace vek::host
