// What the Win32 backend shares between its files: the HANDLE behind a C
// runtime descriptor, Win32 errors as errno values, and file identity.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vek::platform::win32 {

// The HANDLE a descriptor of File stands for; INVALID_HANDLE_VALUE for none.
HANDLE handleOf(int fd);

// A C runtime descriptor that owns `handle` (closed with it); -1, and the
// handle closed, when the runtime refuses it.
int adoptHandle(HANDLE handle, bool readOnly);

// Sets errno from GetLastError(): a sharing or lock violation is EBUSY, as
// the POSIX backend reports a file that another writer holds.
void setErrnoFromLastError();

// The path as the ANSI functions take it: a zero byte inside the view would
// cut it short, so such a path is none (nullopt).
std::optional<std::string> ansiPath(std::string_view path);

// The volume and file index of an open file: its identity while it exists.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD links = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};
std::optional<FileIdentity> identityOf(HANDLE handle);

// Every share mode: for looking at a file without keeping anyone out.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace vek::platform::win32
