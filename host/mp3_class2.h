// MP3Class2, the encoder host: deploys the encoder library (resource 2) as
// "zoraz3ada100.dll" in the deployment folder, where the engine library loads
// it when a job starts. It never loads anything itself, and once deployed it
// does not check the file again.
#pragma once

#include "host/deployment.h"

namespace vek::host {

// Fixed names: MP3Class2, Init and fOrceinit are the host's own.
class MP3Class2 : public DeploymentHost {
 public:
  // The control's host: the resources of the module it is linked into.
  MP3Class2() : MP3Class2(HostEnvironment::thisModule()) {}
  explicit MP3Class2(HostEnvironment env) : DeploymentHost(std::move(env)) {}

  // Checks or writes the encoder library file. With fOrceinit false on a
  // deployed host, returns at once. Raises HostError 70 or 5001.
  void Init(bool fOrceinit);
};

}  // namespace vek::host
