// Loading a built library for the engine's tests: dlopen on Linux
// (test_module_posix.cpp), LoadLibraryA on Windows
// (tests/windows/test_module_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace vek::test {

// The library at `path`, loaded; nullptr with `error` set when it cannot be.
void* loadModule(const std::string& path, std::string& error);
// The library at `path` when it is loaded already, with one more reference
// to drop with unloadModule; nullptr when it is not loaded.
void* referenceLoadedModule(const std::string& path);
void unloadModule(void* module);
void* moduleSymbol(void* module, const char* name);

// Calls the engine's entry point `interface1` in the platform's form.
int32_t callInterface1(void* interface1, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3);

}  // namespace vek::test
