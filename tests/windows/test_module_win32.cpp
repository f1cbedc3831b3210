// tests/engine/test_module.h on Windows: LoadLibraryA, and interface1 in the
// window-procedure shape, stdcall.
#include <windows.h>

#include "tests/engine/test_module.h"

namespace vek::test {

// Loads a module by path, finds its symbols and calls its entry point for the engine tests.
// Loading and referencing each take one reference, which unloadModule gives back, and the error
// text is set only when loading fails.
void* loadModule(const std::string& path, std::string& error) {
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) error = "LoadLibraryA failed with " + std::to_string(::GetLastError());
  return module;
}

void* referenceLoadedModule(const std::string& path) {
  HMODULE module = nullptr;
  // Flag 0 adds a reference but loads nothing: a module not yet loaded gives null.
  return ::GetModuleHandleExA(0, path.c_str(), &module) ? module : nullptr;
}

void unloadModule(void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

void* moduleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

int32_t callInterface1(void* interface1, const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  using Entry = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
  // The command's address travels in the window handle's place.
  return static_cast<int32_t>(reinterpret_cast<Entry>(interface1)(reinterpret_cast<HWND>(const_cast<char*>(command)),
                                                                  static_cast<UINT>(arg1), static_cast<WPARAM>(arg2),
                                                                  static_cast<LPARAM>(arg3)));
}

}  // namespace vek::test
