// Win32 file and folder services on POSIX. Every path is a Windows path in the
// ANSI code page (path_map.h); a path that maps to nothing fails like a path
// that does not exist.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::platform {

// Creates one folder level. `mode` stands in for the security attributes
// (default: 0777 less the umask). Fails when the folder exists, its parent is
// missing, or the path is a network server or share, which cannot be created.
bool CreateDirectoryA(std::string_view path, mode_t mode = 0777);

// Directory from stat; read-only when no write bit is set; hidden when the name
// begins with '.'; never system; FILE_ATTRIBUTE_NORMAL when none applies.
// INVALID_FILE_ATTRIBUTES when nothing is there.
uint32_t GetFileAttributesA(std::string_view path);

// Read-only removes every write bit; anything else (NORMAL included) adds the
// owner's write bit when no write bit is set. Hidden and system follow the name
// and cannot be set.
bool SetFileAttributesA(std::string_view path, uint32_t attributes);

// Deletes a file (not a folder).
bool DeleteFileA(std::string_view path);

// Copies `existing` to `target`. Over an existing target the copy never leaves
// it half written: the copy is made beside the target (in the target's own
// folder, so the rename stays on one file system), synced, closed with its
// error checked, given the target's mode (and owner and group where
// permitted), renamed over it, and the folder is synced. A symlink target is
// followed and the file it names replaced. Only when the folder refuses a new
// file, or the target has other hard links (which a rename would split), is
// the target written in place, after room for the whole new content has been
// reserved, so that a full disk fails the copy before any old byte changes.
// A new target takes the mode of `existing`. An existing target is opened
// for writing and locked first (share_mode.h): while another process writes
// it, or when this user may not write it, the copy fails and the target stays
// as it was.
bool CopyFileA(std::string_view existing, std::string_view target, bool failIfExists);

// Renames `from` to `to`; with MOVEFILE_REPLACE_EXISTING an existing `to` is
// replaced atomically. Both must lie on one file system. An existing `to`
// that another open holds for writing is not replaced (EBUSY).
bool MoveFileExA(std::string_view from, std::string_view to, uint32_t flags);

// How many names (hard links) the file at a path has, following a symlink;
// 0 when nothing is there. A file with more than one cannot be replaced by a
// rename without splitting them.
uint32_t linkCount(std::string_view path);

// Whether two native paths (POSIX paths; on Windows, ANSI Windows paths)
// name one existing file: by device and inode, or by volume serial and file
// index. nullopt when either names nothing.
std::optional<bool> sameFile(std::string_view a, std::string_view b);

// Whether two native paths are one name as the file system compares names:
// byte for byte on POSIX, ignoring letter case on Windows.
bool sameFileName(std::string_view a, std::string_view b);

}  // namespace vek::platform
