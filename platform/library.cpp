#include "platform/library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/path_map.h"

namespace vek::platform {
namespace {

std::mutex& referencesMutex() {
  static std::mutex m;
  return m;
}

std::map<ModuleHandle, int>& references() {
  static std::map<ModuleHandle, int> counts;
  return counts;
}

}  // namespace

ModuleHandle LoadLibraryA(std::string_view windowsPathAnsi) {
  auto posix = toPosixPath(windowsPathAnsi);
  if (!posix) return nullptr;
  ModuleHandle handle = ::dlopen(posix->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  std::lock_guard lock(referencesMutex());
  ++references()[handle];
  return handle;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return ::dlsym(module, name);
}

bool FreeLibrary(ModuleHandle module) {
  {
    std::lock_guard lock(referencesMutex());
    auto it = references().find(module);
    if (it == references().end()) return false;
    if (--it->second == 0) references().erase(it);
  }
  return ::dlclose(module) == 0;
}

int libraryReferences(ModuleHandle module) {
  std::lock_guard lock(referencesMutex());
  auto it = references().find(module);
  return it == references().end() ? 0 : it->second;
}

}  // namespace vek::platform
