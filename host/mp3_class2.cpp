// The encoder host's Init.
#include "host/mp3_class2.h"

#include <exception>

#include "host/host_error.h"

namespace vek::host {

void MP3Class2::Init(bool fOrceinit) {
  if (!fOrceinit && Loaded) return;
  // The encoder host never counts itself in InstanceCount.
  Counted = 1;
  try {
    const std::string folder = deploymentFolder();
    LibraryPath = folder + kEncoderFileName;
    // The engine library loads the file itself, checking it again as it
    // opens it; a file that failed here even after a rewrite shows then.
    placeFile(folder, LibraryPath, kEncoderResource);
    Loaded = true;
  } catch (const HostError&) {
    throw;
  } catch (const std::exception&) {
    throw HostError::unexpected(env_.supportAddress);
  }
}

}  // namespace vek::host
