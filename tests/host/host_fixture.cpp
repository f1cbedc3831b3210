/*
 * Builds host environments over the embedded resources and wraps the small calls that host tests
 * repeat. Resource ids pass through a map first, so a test can put other bytes behind an id or
 * leave it out. Engine commands go through the host's bridge, and loadedFrom sends its answer on
 * to fileBehind, so that tests compare real files.
 */
#include "tests/host/host_fixture.h"

#include <unistd.h>

#include "host/embedded_resources.h"
#include "platform/path_map.h"

namespace vek::host::test {

HostEnvironment environment(std::map<int32_t, int32_t> resources, std::string rootName) {
  HostEnvironment env;
  // The map is captured by copy because the function outlives this call.
  env.resource = [resources](int32_t id) -> std::optional<std::span<const uint8_t>> {
    auto it = resources.find(id);
    if (it == resources.end()) return std::nullopt;
    return embeddedResource(it->second);
  };
  env.rootName = std::move(rootName);
  env.supportAddress = kTestSupport;
  return env;
}

std::vector<uint8_t> embeddedBytes(int32_t id) {
  auto bytes = embeddedResource(id);
  return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>();
}

std::string TempHome::deployed(const std::string& name) const {
  return dir_.file("VekSoftware") + (name.empty() ? "" : "/" + name);
}

std::string posix(const std::string& windowsPath) {
  auto path = platform::toPosixPath(windowsPath);
  return path ? *path : std::string();
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name comes
// back.
std::string fileName(const std::string& windowsPath) { return windowsPath.substr(windowsPath.find_last_of('\\') + 1); }

int32_t setValue(MP3Class& host, int32_t value) { return host.CallWindowLONG("setvalue", value, 0, 0); }
int32_t getValue(MP3Class& host) { return host.CallWindowLONG("getvalue", 0, 0, 0); }

std::string loadedFrom(MP3Class& host) {
  std::string command = "where";
  // Room for the answer, as the where command is given no length.
  std::string answer(4096, ' ');
  std::string unused;
  host.CallWindow2(command, answer, unused, 0);
  return fileBehind(answer);
}

std::string fileBehind(const std::string& loaderName) {
  if (loaderName.rfind("/proc/self/fd/", 0) != 0) return loaderName;
  char target[4096];
  // readlink writes no terminator, so the length comes from n.
  const ssize_t n = ::readlink(loaderName.c_str(), target, sizeof target);
  return n < 0 ? loaderName : std::string(target, static_cast<size_t>(n));
}

}  // namespace vek::host::test
