// Whether a folder may hold the libraries this process loads, on Windows.
//
// The folder walk of the POSIX backend guards against renames between a
// check and a load. On Windows the loader is given the file that was checked
// while a handle that refuses writers and deleters holds it (library.cpp),
// so no rename or rewrite can come in between; what is left to check is that
// the folder is a real folder on the way of real folders: no level is a
// reparse point (a junction or a symlink could lead elsewhere after the
// check).
#include "platform/folder_trust.h"

#include <windows.h>

#include <deque>

namespace vek::platform {
namespace {

FolderCheck faultAt(FolderFault fault, std::string level, bool atFolder) {
  FolderCheck check;
  check.fault = fault;
  check.level = std::move(level);
  check.atFolder = atFolder;
  return check;
}

std::string fullPath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

}  // namespace

FolderCheck checkFolderChain(const std::string& posixFolder) {
  std::string folder = fullPath(posixFolder);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (folder.empty()) return faultAt(FolderFault::Missing, posixFolder, true);
  // The levels below the root, from the top down.
  std::deque<std::string> levels;
  for (std::string level = folder; level.size() > 3;) {
    levels.push_front(level);
    const size_t slash = level.find_last_of("\\/");
    if (slash == std::string::npos || slash < 2) break;
    level = level.substr(0, slash == 2 ? 3 : slash);
  }
  for (const std::string& level : levels) {
    const bool atFolder = level == folder;
    const DWORD attributes = ::GetFileAttributesA(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return faultAt(FolderFault::Missing, level, atFolder);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return faultAt(FolderFault::NotAFolder, level, atFolder);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      return faultAt(atFolder ? FolderFault::SymbolicLink : FolderFault::ForeignLink, level, atFolder);
    }
  }
  FolderCheck check;
  check.level = folder;
  return check;
}

bool isTrustedFolder(std::string_view windowsPathAnsi) {
  if (windowsPathAnsi.empty() || windowsPathAnsi.find('\0') != std::string_view::npos) return false;
  return checkFolderChain(std::string(windowsPathAnsi)).trusted();
}

}  // namespace vek::platform
