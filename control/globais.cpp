// Globais: file-name checks of encode requests.
#include "control/globais.h"

#include <optional>
#include <vector>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_map.h"

namespace vek::control {

bool IsInputReadable(const std::string& path) {
  const auto converted = platform::nameToAnsi(path);
  if (!converted) return false;
  const std::string& ansi = *converted;
  const int64_t length = platform::fileLength(ansi);
  if (length < 0) return false;
  // Lengths 0 to 255 are taken whole and anything longer gives 255: 10 gives 10, 256 gives 255. An
  // empty buffer skips the read below, which is how a zero-length file passes.
  std::vector<uint8_t> buffer(length < 256 ? static_cast<size_t>(length) : 255);
  platform::File file = platform::File::open(ansi, platform::File::Mode::Read);
  if (!file.isOpen()) return false;
  if (!buffer.empty() && file.read(buffer.data(), buffer.size()) < 0) return false;
  // The file was only read: a failing close loses nothing.
  file.close();
  return true;
}

namespace {

// The POSIX path a Windows path (UTF-8) maps to, or nullopt.
std::optional<std::string> posixOf(const std::string& path) { return platform::toPosixPath(platform::toAnsi(path)); }

}  // namespace

bool IsSameName(const std::string& a, const std::string& b) {
  const auto pa = posixOf(a);
  const auto pb = posixOf(b);
  if (!pa || !pb) return a == b;
  if (const auto same = platform::sameFile(*pa, *pb)) return *same;
  return platform::sameFileName(*pa, *pb);
}

bool IsEmptyName(const std::string& name) { return name.empty(); }

bool IsExpressibleName(const std::string& name) { return platform::nameToAnsi(name).has_value(); }

}  // namespace vek::control
