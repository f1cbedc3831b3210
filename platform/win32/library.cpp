// Loading libraries with the Win32 loader.
//
// A library of a deployment folder is loaded while the handle it was checked
// through holds it: that handle shares reading only, so no process can
// rewrite, rename or delete the file between the check and the load (and a
// folder above a file held open cannot be renamed either). The loader then
// maps the very file that was read; once mapped, the image cannot be
// rewritten anyway. The handle stays open until this code drops its last
// reference to the module, as the POSIX backend keeps its descriptor.
#include "platform/library.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "handle.h"

namespace vek::platform {
namespace {

struct Module {
  int references = 0;
  std::vector<int> files;
};

std::mutex& referencesMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: modules still referenced at exit stay loaded.
std::map<ModuleHandle, Module>& modules() {
  static auto* table = new std::map<ModuleHandle, Module>;
  return *table;
}

ModuleHandle remember(ModuleHandle handle, int file) {
  std::lock_guard lock(referencesMutex());
  Module& m = modules()[handle];
  ++m.references;
  if (file >= 0) m.files.push_back(file);
  return handle;
}

// The whole path of an open file, in the form LoadLibraryA takes.
std::optional<std::string> pathOf(HANDLE file) {
  char buffer[MAX_PATH * 4];
  const DWORD n = ::GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= sizeof buffer) return std::nullopt;
  std::string path(buffer, n);
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// True when the loaded module's file is the file `held` is open on.
bool moduleIsFile(HMODULE module, HANDLE held) {
  char name[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(module, name, sizeof name);
  if (n == 0 || n >= sizeof name) return false;
  HANDLE h = ::CreateFileA(name, 0, win32::kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const auto loaded = win32::identityOf(h);
  const auto checked = win32::identityOf(held);
  ::CloseHandle(h);
  return loaded && checked && *loaded == *checked;
}

void closeFile(int fd) {
  if (fd >= 0) ::_close(fd);
}

}  // namespace

LibraryFile::~LibraryFile() { closeFile(fd_); }

LibraryFile::LibraryFile(LibraryFile&& other) noexcept : fd_(other.fd_), fault_(other.fault_) {
  other.fd_ = -1;
  other.fault_ = LibraryFault::Missing;
}

LibraryFile& LibraryFile::operator=(LibraryFile&& other) noexcept {
  if (this != &other) {
    closeFile(fd_);
    fd_ = other.fd_;
    fault_ = other.fault_;
    other.fd_ = -1;
    other.fault_ = LibraryFault::Missing;
  }
  return *this;
}

LibraryFile LibraryFile::open(std::string_view windowsPathAnsi) {
  LibraryFile file;
  const auto path = win32::ansiPath(windowsPathAnsi);
  if (!path) {
    errno = ENOENT;
    return file;
  }
  // Shares reading only: writers and deleters are refused while it is held.
  HANDLE h = ::CreateFileA(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    win32::setErrnoFromLastError();
    file.fault_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LibraryFault::Missing
                                                                                 : LibraryFault::Unopenable;
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    file.fault_ = LibraryFault::Unopenable;
  } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    file.fault_ = LibraryFault::NotRegular;
  } else if (info.nNumberOfLinks > 1) {
    file.fault_ = LibraryFault::ExtraLinks;
  } else {
    file.fault_ = LibraryFault::None;
  }
  file.fd_ = win32::adoptHandle(h, true);
  if (file.fd_ < 0) file.fault_ = LibraryFault::Unopenable;
  return file;
}

std::optional<std::vector<uint8_t>> LibraryFile::readAll() const {
  HANDLE h = win32::handleOf(fd_);
  LARGE_INTEGER start{};
  if (h == INVALID_HANDLE_VALUE || !::SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

ModuleHandle LoadLibraryA(std::string_view windowsPathAnsi) {
  const auto path = win32::ansiPath(windowsPathAnsi);
  if (!path) return nullptr;
  HMODULE module = ::LoadLibraryA(path->c_str());
  return module == nullptr ? nullptr : remember(module, -1);
}

ModuleHandle LoadLibraryFile(LibraryFile&& file) {
  LibraryFile taken = std::move(file);
  if (!taken.acceptable()) return nullptr;
  HANDLE held = win32::handleOf(taken.fd_);
  const auto path = pathOf(held);
  if (!path) return nullptr;
  HMODULE module = ::LoadLibraryA(path->c_str());
  if (module == nullptr) return nullptr;
  if (!moduleIsFile(module, held)) {
    ::FreeLibrary(module);
    return nullptr;
  }
  const int fd = taken.fd_;
  taken.fd_ = -1;
  return remember(module, fd);
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

bool FreeLibrary(ModuleHandle module) {
  std::vector<int> files;
  {
    std::lock_guard lock(referencesMutex());
    auto it = modules().find(module);
    if (it == modules().end()) return false;
    if (--it->second.references == 0) {
      files = std::move(it->second.files);
      modules().erase(it);
    }
  }
  const bool freed = ::FreeLibrary(static_cast<HMODULE>(module)) != FALSE;
  for (int fd : files) closeFile(fd);
  return freed;
}

int libraryReferences(ModuleHandle module) {
  std::lock_guard lock(referencesMutex());
  auto it = modules().find(module);
  return it == modules().end() ? 0 : it->second.references;
}

}  // namespace vek::platform
