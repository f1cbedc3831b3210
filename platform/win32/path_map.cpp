// On Windows a Windows path names the file itself: the map is the identity,
// with the path made whole (GetFullPathNameA) where a whole one is asked for.
#include "platform/path_map.h"

#include <windows.h>

#include "handle.h"

namespace vek::platform {
namespace {

// \\server and \\server\share, with nothing below them.
bool isServerOrShare(std::string_view path) {
  if (path.size() < 3 || (path[0] != '\\' && path[0] != '/') || (path[1] != '\\' && path[1] != '/')) return false;
  int separators = 0;
  std::string_view rest = path.substr(2);
  while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.remove_suffix(1);
  for (char c : rest) separators += (c == '\\' || c == '/');
  return separators <= 1;
}

std::optional<std::string> fullPath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (n == 0 || n >= sizeof buffer) return std::nullopt;
  return std::string(buffer, n);
}

}  // namespace

std::optional<std::string> driveFolder(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  if ((::GetLogicalDrives() & (1u << (letter - 'A'))) == 0) return std::nullopt;
  return std::string(1, letter) + ":\\";
}

std::optional<PosixPath> mapWindowsPath(std::string_view windowsPathAnsi) {
  const auto path = win32::ansiPath(windowsPathAnsi);
  if (!path) return std::nullopt;
  return PosixPath{*path, isServerOrShare(*path)};
}

std::optional<std::string> toPosixPath(std::string_view windowsPathAnsi) { return win32::ansiPath(windowsPathAnsi); }

std::optional<std::string> toWindowsPath(std::string_view posixPath) {
  const auto path = win32::ansiPath(posixPath);
  if (!path) return std::nullopt;
  return fullPath(*path);
}

}  // namespace vek::platform
