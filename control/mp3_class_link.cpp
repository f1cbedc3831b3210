// The control's link to MP3Class and MP3Class2.
#include "control/mp3_class_link.h"

#include <vek/VekEncode.h>

#include "host/deployment.h"
#include "host/host_error.h"
#include "host/mp3_class.h"
#include "host/mp3_class2.h"

namespace vek::control {
namespace {

// Runs a host operation, raising its failure as the control's error.
template <typename F>
auto translated(F&& operation) -> decltype(operation()) {
  // Only HostError is translated; any other exception passes through unchanged. The deduced return
  // type lets operations that return nothing and those that return a number share this wrapper.
  try {
    return operation();
  } catch (const host::HostError& e) {
    throw ControlError(e.number(), e.description());
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the host
// classes, and unique_ptr needs the complete types to delete them.
MP3ClassLink::MP3ClassLink() = default;
MP3ClassLink::~MP3ClassLink() = default;

// Init, IsLoaded, Deinit and the CallWindow calls go through this accessor, so they reach the same
// host object whichever comes first.
host::MP3Class& MP3ClassLink::engine() {
  if (!engine_) engine_ = std::make_unique<host::MP3Class>();
  return *engine_;
}

host::MP3Class2& MP3ClassLink::encoder() {
  if (!encoder_) encoder_ = std::make_unique<host::MP3Class2>();
  return *encoder_;
}

// The host is created inside the wrapped operation, so a HostError from its constructor is
// translated as well.
void MP3ClassLink::initEngine() {
  translated([&] { engine().Init(false); });
}

void MP3ClassLink::initEncoder() {
  translated([&] { encoder().Init(false); });
}

// Asking creates the engine host if there is none yet, but doesn't initialise it.
bool MP3ClassLink::engineLoaded() { return engine().IsLoaded(); }

void MP3ClassLink::deinitEngine() { engine().Deinit(); }

std::string MP3ClassLink::deployFolder() { return host::DeployFolder(); }

int32_t MP3ClassLink::CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                                 const std::string& string44) {
  return translated([&] { return engine().CallWindow(string11, string22, string33, string44); });
}

int32_t MP3ClassLink::CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33,
                                     int32_t string44) {
  return translated([&] { return engine().CallWindowLONG(string11, string22, string33, string44); });
}

int32_t MP3ClassLink::CallWindow2(std::string& string11, std::string& string22, std::string& string33,
                                  int32_t string44) {
  return translated([&] { return engine().CallWindow2(string11, string22, string33, string44); });
}

}  // namespace vek::control
