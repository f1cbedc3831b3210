// The file and folder services are the Win32 ones themselves. (windows.h
// defines the constants of win32_types.h as macros of the same values.)
#include "platform/file_system.h"

#include <cerrno>

#include "handle.h"

namespace vek::platform {
namespace {

// Calls fn with the path as a C string, or fails (ENOENT) for a path that has
// none.
template <typename Fn>
auto withPath(std::string_view path, Fn fn, decltype(fn("")) failed) {
  const auto ansi = win32::ansiPath(path);
  if (!ansi) {
    errno = ENOENT;
    return failed;
  }
  return fn(ansi->c_str());
}

bool succeeded(BOOL result) {
  if (!result) win32::setErrnoFromLastError();
  return result != FALSE;
}

}  // namespace

// The folder takes its security from the folder above it, as the default
// security attributes give; `mode` has no Windows meaning.
bool CreateDirectoryA(std::string_view path, mode_t /*mode*/) {
  return withPath(
      path, [](const char* p) { return succeeded(::CreateDirectoryA(p, nullptr)); }, false);
}

uint32_t GetFileAttributesA(std::string_view path) {
  return withPath(
      path, [](const char* p) { return static_cast<uint32_t>(::GetFileAttributesA(p)); },
      static_cast<uint32_t>(INVALID_FILE_ATTRIBUTES));
}

bool SetFileAttributesA(std::string_view path, uint32_t attributes) {
  return withPath(
      path, [&](const char* p) { return succeeded(::SetFileAttributesA(p, attributes)); }, false);
}

bool DeleteFileA(std::string_view path) {
  return withPath(
      path, [](const char* p) { return succeeded(::DeleteFileA(p)); }, false);
}

bool CopyFileA(std::string_view existing, std::string_view target, bool failIfExists) {
  const auto from = win32::ansiPath(existing);
  const auto to = win32::ansiPath(target);
  if (!from || !to) {
    errno = ENOENT;
    return false;
  }
  return succeeded(::CopyFileA(from->c_str(), to->c_str(), failIfExists ? TRUE : FALSE));
}

bool MoveFileExA(std::string_view from, std::string_view to, uint32_t flags) {
  const auto source = win32::ansiPath(from);
  const auto target = win32::ansiPath(to);
  if (!source || !target) {
    errno = ENOENT;
    return false;
  }
  return succeeded(::MoveFileExA(source->c_str(), target->c_str(), flags & MOVEFILE_REPLACE_EXISTING));
}

uint32_t linkCount(std::string_view path) {
  const auto ansi = win32::ansiPath(path);
  if (!ansi) return 0;
  HANDLE h =
      ::CreateFileA(ansi->c_str(), 0, win32::kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  const auto identity = win32::identityOf(h);
  ::CloseHandle(h);
  return identity ? identity->links : 0;
}

namespace {

std::optional<win32::FileIdentity> identityAt(std::string_view path) {
  const auto ansi = win32::ansiPath(path);
  if (!ansi) return std::nullopt;
  HANDLE h =
      ::CreateFileA(ansi->c_str(), 0, win32::kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto identity = win32::identityOf(h);
  ::CloseHandle(h);
  return identity;
}

// Upper case by the system's table (kernel32: the engine imports nothing more).
std::string upper(std::string_view text) {
  std::string copy(text);
  if (!copy.empty()) {
    ::LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), copy.data(),
                   static_cast<int>(copy.size()));
  }
  return copy;
}

}  // namespace

// The C runtime's stat gives every file inode 0 here: files are told apart
// by the volume serial and file index of a handle instead.
std::optional<bool> sameFile(std::string_view a, std::string_view b) {
  const auto ia = identityAt(a);
  const auto ib = identityAt(b);
  if (!ia || !ib) return std::nullopt;
  return *ia == *ib;
}

bool sameFileName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace vek::platform
