// See control_path.h. The checks come before the conversion so that each
// refusal can say exactly why, where the control's conversion only says that
// it could not.
#include "cli/files/control_path.h"

#include <filesystem>
#include <system_error>

#include <vek/environment.h>

namespace vek::cli {

std::optional<PathRefusal> engineFormRefusal(const std::string& posixPath, const std::string& windows) {
  if (auto lacking = vek::codePageLacks(windows)) {
    return PathRefusal{"'" + posixPath + "' holds " + *lacking + ", which the code page " + vek::codePageName() +
                       " (VEK_ANSI_CODEPAGE) cannot express; rename it, or unset VEK_ANSI_CODEPAGE "
                       "to use UTF-8"};
  }
  // Bytes, not characters: the engine's buffers hold the page's bytes, and
  // under UTF-8 a character takes up to four.
  const std::size_t bytes = vek::codePageBytes(windows);
  if (bytes > kMaxWindowsPath) {
    return PathRefusal{"'" + posixPath + "' is too long: its Windows form " + windows + " takes " +
                       std::to_string(bytes) + " bytes in the code page " + vek::codePageName() + ", at most " +
                       std::to_string(kMaxWindowsPath) + " are possible; use a shorter path"};
  }
  return std::nullopt;
}

std::string physicalPath(const std::string& posixPath) {
  if (posixPath.empty()) return posixPath;
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::size_t slash = posixPath.rfind('/');
  const std::string lastName = posixPath.substr(slash == std::string::npos ? 0 : slash + 1);
  const bool namesFolder = lastName.empty() || lastName == "." || lastName == "..";
  const fs::path folder = namesFolder                  ? fs::path(posixPath)
                          : slash == std::string::npos ? fs::path(".")
                          : slash == 0                 ? fs::path("/")
                                                       : fs::path(posixPath.substr(0, slash));
  const fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return posixPath;
  std::string result = resolved.string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  if (namesFolder) return result == "/" ? result : result + "/";
  return (result == "/" ? result : result + "/") + lastName;
}

std::variant<std::string, PathRefusal> toControlPath(const std::string& posixPath, const WindowsPathFn& toWindows) {
  if (posixPath.empty()) return PathRefusal{"an empty file name was given"};
  if (posixPath.find('\\') != std::string::npos) {
    return PathRefusal{"'" + posixPath +
                       "': a backslash in a file or folder name cannot be passed on (Windows "
                       "paths use it to separate names); rename it without the backslash"};
  }
  std::string absolute = posixPath;
  // "." and ".." name folders as surely as a trailing '/' does; the Windows
  // form then ends in a separator too, so an output given as one is reported
  // as missing its file name (110) rather than as a file that cannot be made.
  const std::string lastName = posixPath.substr(posixPath.rfind('/') + 1);
  if (lastName == "." || lastName == "..") absolute += '/';
  if (absolute.front() != '/') {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
      return PathRefusal{"'" + posixPath + "': the current folder cannot be determined (" + ec.message() +
                         "); give an absolute path"};
    }
    absolute = (cwd / absolute).string();
    if (absolute.find('\\') != std::string::npos) {
      return PathRefusal{"'" + posixPath + "': the current folder " + cwd.string() +
                         " has a backslash in its name; give a path from a folder without one"};
    }
  }
  absolute = physicalPath(absolute);
  const std::string windows = toWindows(absolute).value_or("");
  if (windows.empty()) {
    return PathRefusal{"'" + posixPath +
                       "' lies outside every mapped drive; check VEK_DRIVE_Z and the other "
                       "VEK_DRIVE_ variables"};
  }
  if (auto refusal = engineFormRefusal(posixPath, windows)) return *refusal;
  return windows;
}

}  // namespace vek::cli
