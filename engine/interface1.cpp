// The engine library's one exported entry point, and the module-wide engine
// behind it.
//
// Unloading: the host unloads the library after "cancel" has returned, but a
// worker thread may still be on its way out through this library's code.
// stopWorkerAtUnload runs from the library's .fini_array, which the loader
// runs before the library's C++ static destructors and before unmapping it: it
// cancels a job still running and joins the worker, so no thread outlives the
// library. (At process exit the C++ static destructors run first; the engine's
// own destructor does the same there.)
#include <cstdint>

#include "engine/engine.h"

namespace {

vek::engine::Engine& moduleEngine() {
  static vek::engine::Engine engine;
  return engine;
}

__attribute__((destructor)) void stopWorkerAtUnload() { moduleEngine().shutdown(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(const char* command, intptr_t arg1,
                                                                     intptr_t arg2, intptr_t arg3) {
  try {
    return moduleEngine().command(command, arg1, arg2, arg3);
  } catch (...) {
    // No exception crosses the C boundary. Only building the command table can
    // throw (out of memory): the engine then knows no command.
    return 0;
  }
}
