#include "engine/destination_folder.h"

#include "platform/file_system.h"
#include "platform/temp_path.h"
#include "platform/win32_types.h"

namespace vek::engine {
namespace {

bool isNetworkPath(std::string_view path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

bool isDrivePath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char letter = path[0];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

// Attributes of a network or drive path of at least 2 characters, or
// INVALID_FILE_ATTRIBUTES.
uint32_t attributesOf(std::string_view path) {
  if (path.size() < 2 || !(isNetworkPath(path) || isDrivePath(path))) {
    return platform::INVALID_FILE_ATTRIBUTES;
  }
  return platform::GetFileAttributesA(path);
}

bool hasForbiddenCharacters(std::string_view folder) {
  size_t colons = 0;
  for (char c : folder) {
    if (c == ':') ++colons;
    if (c == '/' || c == '*' || c == '?' || c == '<' || c == '>' || c == '"' || c == '|') return true;
  }
  return colons > 1;
}

// Creates every level of `folder` from `start` on: at each backslash the
// prefix up to and including it (errors ignored: the level may exist, or be a
// drive root, server or share, which cannot be created). A level other than a
// 3-character drive root that names an existing non-folder fails the walk.
// Finally the whole folder is created (error ignored).
bool createLevels(const std::string& folder, size_t start) {
  for (size_t i = start; i < folder.size(); ++i) {
    if (folder[i] != '\\') continue;
    const std::string prefix = folder.substr(0, i + 1);
    platform::CreateDirectoryA(prefix);
    if (prefix.size() != 3 && isNonDirectoryPath(std::string_view(prefix).substr(0, prefix.size() - 1))) {
      return false;
    }
  }
  platform::CreateDirectoryA(folder);
  return true;
}

}  // namespace

OutputPathParts SplitOutputPath(std::string_view outputPath) {
  const size_t slash = outputPath.rfind('\\');
  if (slash == std::string_view::npos) return {std::string(), std::string(outputPath)};
  return {std::string(outputPath.substr(0, slash + 1)), std::string(outputPath.substr(slash + 1))};
}

bool isDirectoryPath(std::string_view path) {
  const uint32_t attributes = attributesOf(path);
  return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isNonDirectoryPath(std::string_view path) {
  const uint32_t attributes = attributesOf(path);
  return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool folderAcceptsNewFile(std::string_view folder) {
  std::string probeFolder(folder);
  while (!probeFolder.empty() && probeFolder.back() == ' ') probeFolder.pop_back();
  if (probeFolder.empty() || probeFolder.back() != '\\') probeFolder.push_back('\\');
  std::string probeFile;
  if (platform::GetTempFileNameA(probeFolder, "vek", 0, probeFile) == 0) return false;
  platform::DeleteFileA(probeFile);
  return true;
}

int32_t PrepareFolder(std::string_view folder) {
  if (folder.empty()) return 1;
  std::string copy(folder);
  if (copy.size() < 2) return 2;
  if (hasForbiddenCharacters(copy)) return 3;
  // A drive root such as C:\ keeps its backslash; C:\Music\ becomes C:\Music.
  if (copy.size() != 3 && copy.back() == '\\') copy.pop_back();

  if (isNetworkPath(copy)) {
    if (!createLevels(copy, 2)) return 5;
  } else {
    if (!isDrivePath(copy)) return 6;
    if (!createLevels(copy, 0)) return 5;
  }

  if (!isDirectoryPath(copy)) return 7;
  return folderAcceptsNewFile(copy) ? 0 : 8;
}

}  // namespace vek::engine
