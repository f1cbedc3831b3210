// The user's temporary folder and unique temporary file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vek::platform {

// Where the temporary folder may come from, in the order they are tried.
enum class TempSource {
  Tmpdir,      // $TMPDIR
  RuntimeDir,  // $XDG_RUNTIME_DIR
  PerUser,     // /tmp/vek-<uid>, made with mode 0700 when missing
  Cache,       // <cache folder>/vek ($XDG_CACHE_HOME or ~/.cache), made with mode 0700 when missing
};

// Why a place was passed over.
enum class TempRefusal {
  None,              // taken
  Unset,             // the variable is not set (or empty)
  Missing,           // it does not exist, or could not be made
  NotAFolder,        // a file or something else stands there
  OtherOwner,        // it belongs to another user (`owner`)
  WritableByOthers,  // group or others may write it (`mode`)
  UnsafeAbove,       // a folder above it (`level`) fails the folder-chain check (folder_trust.h)
  NoExec,            // its file system is mounted noexec: no library can be loaded from it
  NoWindowsForm,     // no mapped drive holds it, or the code page cannot express its name
};

struct TempCandidate {
  TempSource source = TempSource::Tmpdir;
  std::string path;  // POSIX path; empty when the place has none (variable unset, no home)
  TempRefusal refusal = TempRefusal::None;
  uint32_t owner = 0;  // for OtherOwner
  uint32_t mode = 0;   // for WritableByOthers
  std::string level;   // for UnsafeAbove: the folder above at fault
};

// The places tried for the temporary folder, in order, up to and including
// the one taken (refusal None), each with why it was passed over. A place is
// taken when it is a folder that may hold the libraries this system loads:
// it and every folder above it pass checkFolderChain (a real folder of this
// user that neither group nor others may write, the way to it safe; a
// symlink of this user or root at the place itself is followed), its file
// system is not mounted noexec, and it has a Windows form (ANSI). So a
// folder made by another user at /tmp/vek-<uid>, or a $TMPDIR on a noexec
// mount, is passed over, never an end. Nothing is made for $TMPDIR or
// $XDG_RUNTIME_DIR.
std::vector<TempCandidate> tempFolderCandidates();

// The temporary folder in Windows form (ANSI), always ending in '\': the
// first place of tempFolderCandidates() that is taken. Empty when none is.
// Every module asks this one function, so the control and the engine agree
// on the deployment folder.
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
