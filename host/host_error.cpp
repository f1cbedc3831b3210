// The fixed messages of the host objects' errors.
#include "host/host_error.h"

namespace vek::host {

// The text is the full path when placeFile raises this, but only kDeployFolderName when
// deploymentFolder has no temporary folder to put before it.
HostError HostError::folder(const std::string& deployFolder) {
  return {kErrorFolder, "Unable to create the destination folder " + deployFolder};
}

// MP3Class::Init also turns any std::exception other than a HostError into this, dropping its
// what() text.
HostError HostError::unexpected(const std::string& supportAddress) {
  return {kErrorUnexpected, "Unexpected error , please contact the developer " + supportAddress};
}

HostError HostError::memory(const std::string& supportAddress) {
  return {kErrorMemory, "Unexpected memory problem , please contact the developer " + supportAddress};
}

HostError HostError::loading(const std::string& supportAddress) {
  return {kErrorLibrary, "Error loading a required dll , please contact the developer " + supportAddress};
}

// Shares kErrorLibrary with loading, so only the message tells the two failures apart.
HostError HostError::locating(const std::string& supportAddress) {
  return {kErrorLibrary,
          "Error locating the interface1 function on a required dll , please contact the developer " + supportAddress};
}

}  // namespace vek::host
