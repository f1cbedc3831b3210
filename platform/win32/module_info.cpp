/*
 * Finds the loaded module that holds a given address, then reads its file path or one of its
 * resources. Both lookups start at moduleOf and give an empty result when it finds none. No
 * reference is taken, so the module must stay loaded while a resource is in use.
 */
#include "platform/module_info.h"

#include <windows.h>

namespace vek::platform {
namespace {

HMODULE moduleOf(const void* address) {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!::GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module)) return nullptr;
  return module;
}

}  // namespace

std::string moduleFileName(const void* address) {
  HMODULE module = moduleOf(address);
  if (module == nullptr) return {};
  char name[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(module, name, sizeof name);
  // A return equal to the buffer size means the path was cut short, so it is dropped.
  return n == 0 || n >= sizeof name ? std::string() : std::string(name, n);
}

std::optional<std::span<const uint8_t>> moduleResource(const void* address, int32_t type, int32_t id) {
  HMODULE module = moduleOf(address);
  if (module == nullptr || type <= 0 || id <= 0) return std::nullopt;
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(module, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  // The span points into the mapped module; nothing is copied.
  return std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), ::SizeofResource(module, found));
}

}  // namespace vek::platform
