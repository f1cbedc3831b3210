// The control's view of its two host objects: the engine host (deploys, loads
// and calls the engine library) and the encoder host (deploys the encoder
// library file). The control reaches them only through this interface, so its
// command sequences can be observed against a recording stand-in.
//
// Every operation may throw vek::ControlError with the host's number and text.
// An implementation creates each host object on first use and keeps it for
// its own life: MP3ClassLink on the real objects, RecordingLink in tests.
//
// Fixed names: CallWindow, CallWindowLONG and CallWindow2 and their string11
// to string44 are the bridge's own names; the rest is lowerCamelCase.
#pragma once

#include <cstdint>
#include <string>

namespace vek::control {

class HostLink {
 public:
  virtual ~HostLink() = default;

  // Init(false) of the engine host: deploys and loads the engine library on
  // the first successful call, afterwards returns at once.
  virtual void initEngine() = 0;
  // Init(false) of the encoder host: deploys the encoder library file.
  virtual void initEncoder() = 0;
  // IsLoaded of the engine host.
  virtual bool engineLoaded() = 0;
  // Deinit of the engine host: unloads the engine library.
  virtual void deinitEngine() = 0;
  // The deployment folder (Windows form, ending in "VekSoftware\"), known once
  // initEngine has run.
  virtual std::string deployFolder() = 0;

  // The call bridge: a command with three texts, with three numbers, and with
  // two texts the engine may write into plus a number (all three texts are
  // copied back).
  virtual int32_t CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                             const std::string& string44) = 0;
  virtual int32_t CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33, int32_t string44) = 0;
  virtual int32_t CallWindow2(std::string& string11, std::string& string22, std::string& string33,
                              int32_t string44) = 0;
};

}  // namespace vek::control
