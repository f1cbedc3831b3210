// The user's temporary folder and unique temporary file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vek::platform {

// The temporary folder in Windows form (ANSI), always ending in '\': the
// folder named by $TMPDIR when it is set, otherwise a private per-user folder
// /tmp/vek-<uid>, created with mode 0700 when missing. Empty on failure: the
// default folder exists but is not a private folder of this user, or the
// folder has no Windows form (no mapped drive holds it), or, under a
// single-byte code page, holds a character the page lacks. Nothing is
// created for a $TMPDIR that is refused. Every module asks
// this one function, so the control and the engine agree on the deployment
// folder.
std::string GetTempPathA();

// Win32 GetTempFileNameA: builds <folder>\<prefix (up to 3 characters)><hex>.tmp.
// With unique 0 it picks a number and creates the new empty file exclusively,
// trying further numbers on a clash; with a non-zero unique it only builds the
// name. Returns the number used, or 0 on failure (the folder is missing,
// refuses the file, or is longer than 246 characters).
uint32_t GetTempFileNameA(std::string_view folder, std::string_view prefix, uint32_t unique, std::string& tempFileName);

// GetTempFileNameA with unique 0 that keeps the new file open: `file` is
// open for reading and writing on the file it made (O_CREAT | O_EXCL |
// O_NOFOLLOW, mode 0600, writer lock held), and the caller writes and reads
// it only through that descriptor. The name serves only to remove the file
// afterwards: in a folder that others may write, it can mean another file a
// moment later. Returns the number used, or 0 on failure, as GetTempFileNameA.
uint32_t createTempFile(std::string_view folder, std::string_view prefix, std::string& tempFileName, File& file);

}  // namespace vek::platform
