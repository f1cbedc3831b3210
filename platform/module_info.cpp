/*
 * Asks the dynamic loader which file an address came from.
 */
#include "platform/module_info.h"

#include <dlfcn.h>

namespace vek::platform {

std::string moduleFileName(const void* address) {
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most POSIX calls.
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::optional<std::span<const uint8_t>> moduleResource(const void*, int32_t, int32_t) { return std::nullopt; }

}  // namespace vek::platform
