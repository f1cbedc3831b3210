// What the control finds in its environment, for a host that explains a
// failure: the temporary folder and the deployment folder under it, whether
// the folders leading to it may hold libraries, and what the ANSI code page
// (UTF-8 unless VEK_ANSI_CODEPAGE names a single-byte page) can express.
// Every string is UTF-8; each call looks afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek {

// The temporary folder (Windows form, ending in "\") in which a control of
// this process makes its deployment folder: the first of $TMPDIR,
// $XDG_RUNTIME_DIR, /tmp/vek-<uid> and <cache folder>/vek that may hold
// libraries (the last two made with mode 0700 when missing); empty when none
// may (see temporaryFolderChoices for why).
std::string temporaryFolder();

// Where the temporary folder was looked for, in that order.
enum class TemporaryFolderSource { Tmpdir, RuntimeDir, PerUser, Cache };
// Why a place was passed over.
enum class TemporaryFolderRefusal {
  None,              // taken
  Unset,             // the variable is not set (Cache: there is no home folder)
  Missing,           // it does not exist, or could not be made
  NotAFolder,        // a file or something else stands there
  OtherOwner,        // it belongs to another user (owner)
  WritableByOthers,  // group or others may write it (mode)
  UnsafeAbove,       // the folder above it at `level` may not hold libraries (see checkFolderChain)
  NoExec,            // its file system is mounted noexec: libraries cannot be loaded from it
  NoWindowsForm,     // no mapped drive holds it, or the code page cannot express its name
};
struct TemporaryFolderChoice {
  TemporaryFolderSource source = TemporaryFolderSource::Tmpdir;
  std::string path;  // POSIX path; empty when the place has none
  TemporaryFolderRefusal refusal = TemporaryFolderRefusal::None;
  uint32_t owner = 0;
  uint32_t mode = 0;
  std::string level;
};
// The places tried, in order, up to and including the one taken; when the
// last is not taken, there is no temporary folder.
std::vector<TemporaryFolderChoice> temporaryFolderChoices();

// The deployment folder a control of this thread uses: the temporary folder
// and "VekSoftware\" (Windows form, ending in "\"); nullopt when there is no
// temporary folder.
std::optional<std::string> deploymentFolder();
// The same folder as a POSIX path (no closing '/').
std::optional<std::string> deploymentFolderPath();

// The POSIX path a Windows path (X:\...) names; nullopt when no drive maps it.
std::optional<std::string> toPosixPath(const std::string& windowsPath);

// Why a folder may not hold the libraries the control loads from it.
enum class FolderFault {
  None,
  Missing,           // a level does not exist or cannot be looked at
  NotAFolder,        // a level is neither a folder nor a symbolic link
  SymbolicLink,      // the folder itself is a symbolic link
  OtherOwner,        // the folder is not this user's; a level above is neither this user's nor root's
  WritableByOthers,  // group or others may write it (a level above: and it is not sticky)
  ForeignLink,       // a symbolic link on the way belongs to neither this user nor root
  LinkLoop,          // too many symbolic links on the way
};

// The first fault on the way from the root to a folder, as the control
// checks the deployment folder before it loads from it.
struct FolderChainCheck {
  FolderFault fault = FolderFault::None;
  std::string level;      // the level at fault (symbolic links above it resolved)
  bool atFolder = false;  // the fault is at the folder itself, not above it
  uint32_t mode = 0;      // the level's mode bits (07777), where it was looked at
  uint32_t owner = 0;     // the level's owner, where it was looked at
  bool trusted() const { return fault == FolderFault::None; }
};
FolderChainCheck checkFolderChain(const std::string& posixFolder);

// The ANSI code page's name ("UTF-8", "windows-1252", ...).
std::string codePageName();
// True when the code page is UTF-8, which expresses every text.
bool codePageIsUtf8();
// What stops a text from being expressed in the code page, for a message:
// "'æ±' (U+6771)" or "the byte 0xE9 (not UTF-8)"; nullopt when the
// page holds all of it (under UTF-8 always).
std::optional<std::string> codePageLacks(const std::string& text);
// The bytes a text takes in the code page (its characters the page lacks
// counted as they are in UTF-8).
std::size_t codePageBytes(const std::string& text);

// The characters of a UTF-8 text (a byte that is not UTF-8 counts as one).
std::size_t characterCount(const std::string& text);
// The first character among the first `characters` of a text that
// ISO-8859-1 (the ID3v1 text) lacks, described as codePageLacks does;
// nullopt when they all fit.
std::optional<std::string> firstOutsideLatin1(const std::string& text, std::size_t characters);

}  // namespace vek
