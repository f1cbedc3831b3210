// Shared pieces of the host tests: environments built from the resources that
// the test executables carry, a private temporary folder as $TMPDIR, and
// small calls into the test engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/mp3_class.h"
#include "tests/support/temp_dir.h"

namespace vek::host::test {

// Ids of the resources embedded into the test executables (CMakeLists.txt).
inline constexpr int32_t kTestEngine = 1;
inline constexpr int32_t kNoInterface = 2;
inline constexpr int32_t kNotALibrary = 3;

inline constexpr const char* kTestSupport = "help@vek.test";

// An environment whose resource id k is the embedded resource resources[k];
// ids not in the map have no resource.
HostEnvironment environment(std::map<int32_t, int32_t> resources = {{1, kTestEngine}, {2, kNoInterface}},
                            std::string rootName = "zoraz3ada100s");

// The bytes of an embedded resource (empty when it is missing).
std::vector<uint8_t> embeddedBytes(int32_t id);

// A private folder that is the temporary folder while the object lives.
class TempHome {
 public:
  TempHome() : tmpdir_(dir_.path()) {}
  // POSIX path of a name in the deployment folder (or the folder itself).
  std::string deployed(const std::string& name = "") const;
  // Windows form of the temporary folder, ending in '\'.
  std::string windows() const { return dir_.windows() + "\\"; }
  const vek::test::TempDir& dir() const { return dir_; }

 private:
  vek::test::TempDir dir_;
  vek::test::ScopedTmpdir tmpdir_;
};

// The POSIX form of a host's Windows path.
std::string posix(const std::string& windowsPath);
// The file name part of a Windows path.
std::string fileName(const std::string& windowsPath);

int32_t setValue(MP3Class& host, int32_t value);
int32_t getValue(MP3Class& host);
// The file the engine module was loaded from: the file behind the descriptor
// name the loader reports (" (deleted)" appended when it has been replaced).
std::string loadedFrom(MP3Class& host);
// The file a /proc/self/fd/N name stands for; any other name unchanged.
std::string fileBehind(const std::string& loaderName);

}  // namespace vek::host::test
