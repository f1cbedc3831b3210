// The free functions of the public API (vek/messages.h, vek/environment.h,
// vek/file_sharing.h)
// on the control's own services, which hosts cannot reach otherwise.
#include <vek/environment.h>
#include <vek/file_sharing.h>
#include <vek/messages.h>

#include <contract/deployment_names.h>

#include "control/about_text.h"
#include "control/control_title.h"
#include "control/result_codes.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/folder_trust.h"
#include "platform/path_map.h"
#include "platform/process_stamp.h"
#include "platform/replace_file.h"
#include "platform/share_mode.h"
#include "platform/stale_folders.h"
#include "platform/temp_path.h"

namespace vek {

// Text and number come from the same lookup, so they agree: a code missing from the table gives
// the "Unexpected error" text here and kUnexpectedResultNumber from resultNumber.
std::string resultMessage(int32_t code) { return control::reportFor(code).description; }

int32_t resultNumber(int32_t code) { return control::reportFor(code).number; }

std::string controlTitle() { return control::kControlTitle; }

std::string aboutText() { return control::kAboutText; }

std::string temporaryFolder() { return platform::GetTempPathA(); }

std::vector<TemporaryFolderChoice> temporaryFolderChoices() {
  std::vector<TemporaryFolderChoice> choices;
  for (const platform::TempCandidate& c : platform::tempFolderCandidates()) {
    choices.push_back({static_cast<TemporaryFolderSource>(c.source), c.path,
                       static_cast<TemporaryFolderRefusal>(c.refusal), c.owner, c.mode, c.level});
  }
  return choices;
}

std::optional<std::string> deploymentFolder() {
  const std::string temp = platform::GetTempPathA();
  // Without this test an empty temporary folder would yield the bare folder name, a relative path
  // that looks usable.
  if (temp.empty()) return std::nullopt;
  // The temporary folder already ends in a backslash, so the name is appended directly.
  return temp + contract::kDeployFolderName;
}

// Builds on deploymentFolder: "Z:\tmp\" becomes "Z:\tmp\VekSoftware\", loses its last backslash
// and is then mapped to a POSIX path. The result is empty both when there is no temporary folder
// and when no drive maps the path.
std::optional<std::string> deploymentFolderPath() {
  std::optional<std::string> folder = deploymentFolder();
  if (!folder) return std::nullopt;
  // Without its closing separator, as a POSIX folder is named.
  folder->pop_back();
  return platform::toPosixPath(*folder);
}

std::optional<std::string> toPosixPath(const std::string& windowsPath) { return platform::toPosixPath(windowsPath); }

FolderChainCheck checkFolderChain(const std::string& posixFolder) {
  const platform::FolderCheck c = platform::checkFolderChain(posixFolder);
  // The values are listed in the order FolderChainCheck declares its members, so reordering that
  // struct means changing this line. The cast relies on the two enums having equal numbers, which
  // the assertion below checks.
  return {static_cast<FolderFault>(c.fault), c.level, c.atFolder, c.mode, c.owner};
}

std::string codePageName() { return platform::ansiCodePageName(); }

bool codePageIsUtf8() { return platform::isUtf8CodePage(); }

std::optional<std::string> codePageLacks(const std::string& text) { return platform::firstUnexpressible(text); }

std::size_t codePageBytes(const std::string& text) { return platform::nameToAnsi(text).value_or(text).size(); }

std::size_t characterCount(const std::string& text) { return platform::utf8Length(text); }

// Here i is a byte position, which the decoder moves past each character, while count is the
// number of characters seen. For "é東" with a limit of 1, é (U+00E9) fits and the loop ends with
// nullopt; with a limit of 2, 東 (U+6771) exceeds 0xFF and is described. A limit beyond the end of
// the text just checks all of it.
std::optional<std::string> firstOutsideLatin1(const std::string& text, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < characters; ++count) {
    const char32_t c = platform::nextCodePointOrLatin1(text, i);
    if (c > 0xFF) return platform::describeCharacter(c);
  }
  return std::nullopt;
}

// The public enum mirrors the platform's, value for value.
constexpr bool sameFault(FolderFault a, platform::FolderFault b) { return static_cast<int>(a) == static_cast<int>(b); }
// checkFolderChain casts faults by number, so a value inserted in only one enum would make it
// report the wrong reason; this stops the build instead. A new fault needs its own line here to be
// covered.
static_assert(sameFault(FolderFault::None, platform::FolderFault::None) &&
              sameFault(FolderFault::Missing, platform::FolderFault::Missing) &&
              sameFault(FolderFault::NotAFolder, platform::FolderFault::NotAFolder) &&
              sameFault(FolderFault::SymbolicLink, platform::FolderFault::SymbolicLink) &&
              sameFault(FolderFault::OtherOwner, platform::FolderFault::OtherOwner) &&
              sameFault(FolderFault::WritableByOthers, platform::FolderFault::WritableByOthers) &&
              sameFault(FolderFault::ForeignLink, platform::FolderFault::ForeignLink) &&
              sameFault(FolderFault::LinkLoop, platform::FolderFault::LinkLoop));

}  // namespace vek

// --- vek/file_sharing.h --------------------------------------------------------

namespace vek {

// Defined here so that the public header needs no platform type.
struct FileSessionLock::Held {
  platform::SessionLock lock;
};

// The holder exists from construction and the object can be neither copied nor moved, so acquire
// and release may use held_ without a null test.
FileSessionLock::FileSessionLock() : held_(std::make_unique<Held>()) {}
FileSessionLock::~FileSessionLock() = default;

// Unsupported leaves the switch and shares the final return, so a result the switch doesn't list
// would also be reported as nothing held.
SessionLockResult FileSessionLock::acquire(const std::string& posixPath) {
  switch (held_->lock.acquire(posixPath)) {
    case platform::LockResult::Locked: return SessionLockResult::Locked;
    case platform::LockResult::InUse: return SessionLockResult::InUse;
    case platform::LockResult::Unsupported: break;
  }
  return SessionLockResult::Unsupported;
}

void FileSessionLock::release() { held_->lock.release(); }

struct SharedFile::Open {
  platform::File file;
};

// A new object has a holder whose file is not yet opened; only a moved-from object has none.
SharedFile::SharedFile() : open_(std::make_unique<Open>()) {}
SharedFile::~SharedFile() = default;
// Moving hands over the holder and leaves the source's open_ null, which is why the members below
// test it. Move assignment also destroys the holder the target had before.
SharedFile::SharedFile(SharedFile&& other) noexcept = default;
SharedFile& SharedFile::operator=(SharedFile&& other) noexcept = default;

// A SharedFile comes back even when the opening fails, so the caller has to test isOpen(). The
// mode is cast by number, which the assertion on the modes below keeps valid.
SharedFile SharedFile::open(const std::string& posixPath, Mode mode, unsigned permissions) {
  SharedFile f;
  f.open_->file = platform::File::openPosix(posixPath, static_cast<platform::File::Mode>(mode), permissions);
  return f;
}

// A moved-from file is closed.
bool SharedFile::isOpen() const { return open_ && open_->file.isOpen(); }
// On a moved-from object the members that return a number give -1 and the operations that return a
// bool give false, close() excepted.
int SharedFile::fd() const { return open_ ? open_->file.fd() : -1; }
int64_t SharedFile::read(void* buffer, std::size_t n) { return open_ ? open_->file.read(buffer, n) : -1; }
bool SharedFile::writeAll(const void* buffer, std::size_t n) { return open_ && open_->file.writeAll(buffer, n); }
bool SharedFile::seek(int64_t offset, int whence) { return open_ && open_->file.seek(offset, whence); }
int64_t SharedFile::tell() { return open_ ? open_->file.tell() : -1; }
int64_t SharedFile::size() { return open_ ? open_->file.size() : -1; }
bool SharedFile::truncate(int64_t length) { return open_ && open_->file.truncate(length); }
bool SharedFile::sync() { return open_ && open_->file.sync(); }
// With no holder there is nothing to close and so no error to report, hence true.
bool SharedFile::close() { return !open_ || open_->file.close(); }

// The public modes mirror the platform's, value for value.
constexpr bool sameMode(SharedFile::Mode a, platform::File::Mode b) {
  return static_cast<int>(a) == static_cast<int>(b);
}
// open() casts the mode by number. If the enums drifted apart, a request for Read could arrive as
// CreateTruncate and empty an existing file, so a mismatch fails the build. A new mode has to be
// added here too.
static_assert(sameMode(SharedFile::Mode::Read, platform::File::Mode::Read) &&
              sameMode(SharedFile::Mode::CreateTruncate, platform::File::Mode::CreateTruncate) &&
              sameMode(SharedFile::Mode::CreateNew, platform::File::Mode::CreateNew) &&
              sameMode(SharedFile::Mode::CreateNewReadWrite, platform::File::Mode::CreateNewReadWrite) &&
              sameMode(SharedFile::Mode::ReadWriteExisting, platform::File::Mode::ReadWriteExisting) &&
              sameMode(SharedFile::Mode::AppendExisting, platform::File::Mode::AppendExisting));

bool fileBeingWritten(const std::string& posixPath) { return platform::writerHoldsFile(posixPath); }

std::string resolveSymlinks(const std::string& posixPath) { return platform::resolveSymlinks(posixPath); }

void removeStaleTemporaries(const std::string& folderPosix) { platform::removeStaleTemporaries(folderPosix); }

std::string processStamp() { return platform::stampText(platform::currentProcessStamp()); }

void removeStaleFolders(const std::string& parentPosix, const std::string& prefix) {
  platform::removeStaleFolders(parentPosix, prefix);
}

}  // namespace vek
