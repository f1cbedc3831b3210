/*
 * Thin wrappers over the dynamic loader; each successful open, first or repeated, holds one
 * reference that unloadModule drops.
 */
#include <dlfcn.h>

#include "tests/engine/test_module.h"

namespace vek::test {

void* loadModule(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved symbol fail here, with an error text, rather than at a later
  // call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) error = ::dlerror();
  return module;
}

void* referenceLoadedModule(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }

void unloadModule(void* module) { ::dlclose(module); }

void* moduleSymbol(void* module, const char* name) { return ::dlsym(module, name); }

int32_t callInterface1(void* interface1, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  using Entry = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);
  // The cast is unchecked, so the pointer must be non-null and match Entry exactly.
  return reinterpret_cast<Entry>(interface1)(command, arg1, arg2, arg3);
}

}  // namespace vek::test
