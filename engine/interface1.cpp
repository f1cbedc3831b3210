// The engine library's one exported entry point, and the module-wide engine
// behind it.
//
// Lifetime: the engine is made on first use and destroyed only by
// stopWorkerAtUnload, which runs from the library's .fini_array both when the
// host unloads the library and at process exit. (A C++ static would not do: at
// exit its destructor runs before that hook, which would then work on a dead
// engine.) Destroying the engine cancels a job still running and joins the
// worker, so no thread is left inside the library's code when it is unmapped.
#include <cstdint>

#include "engine/engine.h"
#include "platform/entry_call.h"

namespace {

// A pointer with a trivial destructor: nothing but the hook below ends the engine.
vek::engine::Engine*& enginePointer() {
  static vek::engine::Engine* engine = new vek::engine::Engine;
  return engine;
}

vek::engine::Engine& moduleEngine() { return *enginePointer(); }

__attribute__((destructor)) void stopWorkerAtUnload() {
  vek::engine::Engine*& engine = enginePointer();
  delete engine;
  engine = nullptr;
}

}  // namespace

// On Windows the module definition file exports it, undecorated.
extern "C" __attribute__((visibility("default"))) int32_t VEK_ENTRY_CALL interface1(const char* command, intptr_t arg1,
                                                                                    intptr_t arg2, intptr_t arg3) {
  try {
    return moduleEngine().command(command, arg1, arg2, arg3);
  } catch (...) {
    // No exception crosses the C boundary. Out of memory while the command
    // table is built, or inside a command that only stores or reports a value:
    // the command has no effect. The commands that work on files never get
    // here: each turns any exception into its own failure result first.
    return 0;
  }
}
