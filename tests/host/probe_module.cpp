// A module that links the hosting layer and carries the test engine, built as
// vek.so: its hosts use the default environment, so they read this module's
// own resources and take their file names from this module's own file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "host/mp3_class2.h"

// Deploys and loads the engine and deploys the encoder library, sets and
// reads back a value through the bridge, and writes the two library paths,
// separated by a newline, into `out`. Returns the value read back, or the
// number of the error raised (negated).
extern "C" __attribute__((visibility("default"))) int32_t vek_probe_deploy(char* out, size_t size) {
  std::string paths;
  int32_t result = 0;
  try {
    vek::host::MP3Class engine;
    vek::host::MP3Class2 encoder;
    engine.Init(false);
    encoder.Init(false);
    engine.CallWindowLONG("setvalue", 4321, 0, 0);
    result = engine.CallWindowLONG("getvalue", 0, 0, 0);
    paths = engine.libraryPath() + "\n" + encoder.libraryPath();
    engine.Deinit();
  } catch (const vek::host::HostError& e) {
    result = -e.number();
    paths = e.description();
  }
  std::strncpy(out, paths.c_str(), size);
  out[size - 1] = '\0';
  return result;
}
