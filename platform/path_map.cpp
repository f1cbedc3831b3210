#include "platform/path_map.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/code_page.h"

namespace vek::platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The names of a path between separators, empty ones dropped.
template <typename IsSeparator>
std::vector<std::string> splitAt(std::string_view path, IsSeparator isSeparatorChar) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (isSeparatorChar(c)) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// A Windows path's names: '\\' and '/' both separate them.
std::vector<std::string> splitComponents(std::string_view rest) { return splitAt(rest, isSeparator); }

// A POSIX path's names: only '/' separates; a backslash belongs to a name.
std::vector<std::string> splitPosixComponents(std::string_view path) {
  return splitAt(path, [](char c) { return c == '/'; });
}

// Resolves "." and ".." by name; ".." never removes one of the first `floor`
// components (the server and share of a network path).
std::vector<std::string> normalise(std::vector<std::string> parts, size_t floor) {
  std::vector<std::string> out;
  for (auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (out.size() > floor) out.pop_back();
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string joinUnder(std::string base, const std::vector<std::string>& parts, bool trailing) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (const auto& p : parts) {
    if (base.empty() || base.back() != '/') base.push_back('/');
    base += p;
  }
  if (trailing && !base.empty() && base.back() != '/') base.push_back('/');
  return base;
}

std::optional<std::string> absoluteEnvFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> driveFolder(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  const std::string var = std::string("VEK_DRIVE_") + upper;
  if (auto folder = absoluteEnvFolder(var.c_str())) return folder;
  if (upper == 'Z') return std::string("/");
  return std::nullopt;
}

std::optional<PosixPath> mapWindowsPath(std::string_view windowsPathAnsi) {
  if (windowsPathAnsi.empty() || windowsPathAnsi.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Under a single-byte page a byte the page leaves undefined has no
  // character, so the name has no POSIX form; '?' would name another file.
  const auto converted = nameFromAnsi(windowsPathAnsi);
  if (!converted) return std::nullopt;
  const std::string& path = *converted;
  const bool trailing = isSeparator(path.back());

  // Network path: \\server\share\rest.
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    auto root = absoluteEnvFolder("VEK_UNC_ROOT");
    if (!root) return std::nullopt;
    auto parts = splitComponents(std::string_view(path).substr(2));
    if (parts.empty() || parts[0] == "." || parts[0] == "..") return std::nullopt;
    const size_t floor = parts.size() >= 2 ? 2 : 1;
    if (parts.size() >= 2 && (parts[1] == "." || parts[1] == "..")) return std::nullopt;
    parts = normalise(std::move(parts), floor);
    PosixPath out{joinUnder(*root, parts, trailing), parts.size() <= 2};
    return out;
  }

  // Drive path: X:rest (rest is taken from the drive's root).
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    auto folder = driveFolder(path[0]);
    if (!folder) return std::nullopt;
    auto parts = normalise(splitComponents(std::string_view(path).substr(2)), 0);
    return PosixPath{joinUnder(*folder, parts, trailing || parts.empty()), false};
  }

  // Rooted path: on drive Z.
  if (isSeparator(path[0])) {
    auto folder = driveFolder('Z');
    if (!folder) return std::nullopt;
    auto parts = normalise(splitComponents(path), 0);
    return PosixPath{joinUnder(*folder, parts, trailing || parts.empty()), false};
  }

  // Relative path: relative to the current folder, separators turned into '/'.
  std::string relative = path;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  if (relative.find('/') == std::string::npos || relative.front() != '.') {
    relative.insert(0, "./");
  }
  return PosixPath{relative, false};
}

std::optional<std::string> toPosixPath(std::string_view windowsPathAnsi) {
  auto mapped = mapWindowsPath(windowsPathAnsi);
  if (!mapped) return std::nullopt;
  return std::move(mapped->path);
}

namespace {

// The path made absolute from the current folder; nullopt when that cannot be known.
std::optional<std::string> absolutePosix(std::string_view posixPath) {
  if (posixPath.front() == '/') return std::string(posixPath);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
  return std::string(cwd) + "/" + std::string(posixPath);
}

struct DriveMatch {
  char letter;
  size_t depth;  // how many of the path's names the drive's folder takes
};

// The mapped drive whose folder is the longest prefix (by whole names).
std::optional<DriveMatch> deepestDrive(const std::vector<std::string>& parts) {
  std::optional<DriveMatch> best;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto folder = driveFolder(letter);
    if (!folder) continue;
    auto folderParts = normalise(splitComponents(*folder), 0);
    if (folderParts.size() > parts.size()) continue;
    if (!std::equal(folderParts.begin(), folderParts.end(), parts.begin())) continue;
    if (!best || folderParts.size() > best->depth) best = DriveMatch{letter, folderParts.size()};
  }
  return best;
}

}  // namespace

std::optional<std::string> toWindowsPath(std::string_view posixPath) {
  if (posixPath.empty() || posixPath.find('\0') != std::string_view::npos) return std::nullopt;
  const auto absolute = absolutePosix(posixPath);
  if (!absolute) return std::nullopt;
  const std::vector<std::string> parts = normalise(splitPosixComponents(*absolute), 0);
  for (const auto& p : parts) {
    if (p.find('\\') != std::string::npos) return std::nullopt;
  }
  const auto drive = deepestDrive(parts);
  if (!drive) return std::nullopt;

  std::string out{drive->letter, ':', '\\'};
  for (size_t i = drive->depth; i < parts.size(); ++i) {
    if (i > drive->depth) out.push_back('\\');
    out += parts[i];
  }
  // A path that ends in a separator names a folder: keep saying so.
  if (posixPath.back() == '/' && out.back() != '\\') out.push_back('\\');
  return out;
}

}  // namespace vek::platform
