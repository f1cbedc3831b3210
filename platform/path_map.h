// The Windows path namespace of the system, mapped onto the POSIX file system.
//
//   X:\rest        the folder of drive X, then rest. Drive Z is "/" unless
//                  VEK_DRIVE_Z says otherwise; VEK_DRIVE_X (X upper case)
//                  maps any drive to an absolute POSIX folder. A drive that is
//                  not mapped does not exist.
//   \\srv\share\r  $VEK_UNC_ROOT/srv/share/r; without VEK_UNC_ROOT no network
//                  path exists.
//   \rest, /rest   rooted: on drive Z.
//   rest           relative to the current folder.
//
// Both separators are accepted, as Win32 accepts them. "." and ".." are
// resolved by name and never climb above the drive's folder (or above the
// share of a network path), so no Windows path reaches a POSIX file outside
// what its drive maps to. Case is kept: the file system stays case-sensitive.
//
// Windows paths here are in the ANSI code page (code_page.h); POSIX paths are
// UTF-8, as the file system names them. Under the UTF-8 page a Windows path's
// bytes are the POSIX name's bytes, whatever they are; under a single-byte
// page each character is converted, and a path holding a byte that the page
// leaves undefined names nothing (never a '?' name, which is another file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek::platform {

struct PosixPath {
  std::string path;
  // True for \\server and \\server\share themselves: levels that cannot be
  // created, only found.
  bool isNetworkServerOrShare = false;
};

// The POSIX path that a Windows path (ANSI) names; nullopt when it names
// nothing (empty, an unmapped drive, a network path without VEK_UNC_ROOT, an
// embedded zero byte, a byte the single-byte page leaves undefined).
std::optional<PosixPath> mapWindowsPath(std::string_view windowsPathAnsi);

// Shorthand for mapWindowsPath(...)->path.
std::optional<std::string> toPosixPath(std::string_view windowsPathAnsi);

// The X:\... form (UTF-8) of a POSIX path (UTF-8), through the mapped drive
// whose folder is the longest match. A relative path is made absolute first;
// a trailing '/' stays as a trailing '\'.
// nullopt when no mapped drive holds the path, or when a name in it contains a
// backslash (which the Windows form cannot express).
std::optional<std::string> toWindowsPath(std::string_view posixPath);

// The POSIX folder of drive letter (A-Z, either case); nullopt when unmapped.
std::optional<std::string> driveFolder(char letter);

}  // namespace vek::platform
