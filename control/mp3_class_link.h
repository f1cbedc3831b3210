// The control's link to the real host objects: one MP3Class (engine host) and
// one MP3Class2 (encoder host), each created on first use and kept for the
// link's life. Host errors come out as vek::ControlError with the same number
// and text.
#pragma once

#include <memory>

#include "control/host_link.h"
#include "host/host_environment.h"

namespace vek::host {
class MP3Class;
class MP3Class2;
}  // namespace vek::host

namespace vek::control {

class MP3ClassLink : public HostLink {
 public:
  // The hosts of the module this code is linked into: its resources 1 and 2
  // and its root name.
  MP3ClassLink();
  ~MP3ClassLink() override;

  void initEngine() override;
  void initEncoder() override;
  bool engineLoaded() override;
  void deinitEngine() override;
  std::string deployFolder() override;
  int32_t CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                     const std::string& string44) override;
  int32_t CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33, int32_t string44) override;
  int32_t CallWindow2(std::string& string11, std::string& string22, std::string& string33, int32_t string44) override;

 private:
  host::MP3Class& engine();
  host::MP3Class2& encoder();

  std::unique_ptr<host::MP3Class> engine_;
  std::unique_ptr<host::MP3Class2> encoder_;
};

}  // namespace vek::control
