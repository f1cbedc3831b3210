// The temporary folder and names are the Win32 services themselves.
#include "platform/temp_path.h"

#include <windows.h>

#include <cerrno>
#include <random>

#include "handle.h"

namespace vek::platform {

std::string GetTempPathA() {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
  if (n == 0 || n > MAX_PATH) return {};
  std::string folder(buffer, n);
  if (folder.back() != '\\') folder.push_back('\\');
  return folder;
}

uint32_t GetTempFileNameA(std::string_view folder, std::string_view prefix, uint32_t unique,
                          std::string& tempFileName) {
  const auto path = win32::ansiPath(folder);
  if (!path) return 0;
  char buffer[MAX_PATH];
  const std::string shortPrefix(prefix.substr(0, 3));
  const UINT used = ::GetTempFileNameA(path->c_str(), shortPrefix.c_str(), unique, buffer);
  if (used == 0) {
    win32::setErrnoFromLastError();
    return 0;
  }
  tempFileName = buffer;
  return used;
}

// GetTempFileNameA with unique 0 would create the file and close it, so that
// another process could open it before we do: the name is built here from a
// random number, and the file made by one exclusive CreateFileA that keeps it.
uint32_t createTempFile(std::string_view folder, std::string_view prefix, std::string& tempFileName, File& file) {
  static thread_local std::mt19937 numbers{std::random_device{}()};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint32_t unique = (numbers() & 0xFFFF) | 1;
    std::string name;
    if (GetTempFileNameA(folder, prefix, unique, name) == 0) return 0;
    File made = File::openPosix(name, File::Mode::CreateNewReadWrite);
    if (made.isOpen()) {
      file = std::move(made);
      tempFileName = name;
      return unique;
    }
    if (errno != EEXIST) return 0;
  }
  errno = EEXIST;
  return 0;
}

}  // namespace vek::platform
