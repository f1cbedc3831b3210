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
#include "platform/folder_trust.h"
#include "platform/path_map.h"
#include "platform/replace_file.h"
#include "platform/share_mode.h"
#include "platform/temp_path.h"

namespace vek {

std::string resultMessage(int32_t code) { return control::reportFor(code).description; }

int32_t resultNumber(int32_t code) { return control::reportFor(code).number; }

std::string controlTitle() { return control::kControlTitle; }

std::string aboutText() { return control::kAboutText; }

std::string temporaryFolder() { return platform::GetTempPathA(); }

std::optional<std::string> deploymentFolder() {
  const std::string temp = platform::GetTempPathA();
  if (temp.empty()) return std::nullopt;
  return temp + contract::kDeployFolderName;
}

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
  return {static_cast<FolderFault>(c.fault), c.level, c.atFolder, c.mode, c.owner};
}

std::string codePageName() { return platform::ansiCodePageName(); }

bool codePageIsUtf8() { return platform::isUtf8CodePage(); }

std::optional<std::string> codePageLacks(const std::string& text) { return platform::firstUnexpressible(text); }

std::size_t codePageBytes(const std::string& text) { return platform::nameToAnsi(text).value_or(text).size(); }

std::size_t characterCount(const std::string& text) { return platform::utf8Length(text); }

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

struct FileSessionLock::Held {
  platform::SessionLock lock;
};

FileSessionLock::FileSessionLock() : held_(std::make_unique<Held>()) {}
FileSessionLock::~FileSessionLock() = default;

SessionLockResult FileSessionLock::acquire(const std::string& posixPath) {
  switch (held_->lock.acquire(posixPath)) {
    case platform::LockResult::Locked:
      return SessionLockResult::Locked;
    case platform::LockResult::InUse:
      return SessionLockResult::InUse;
    case platform::LockResult::Unsupported:
      break;
  }
  return SessionLockResult::Unsupported;
}

void FileSessionLock::release() { held_->lock.release(); }

bool fileBeingWritten(const std::string& posixPath) { return platform::writerHoldsFile(posixPath); }

std::string resolveSymlinks(const std::string& posixPath) { return platform::resolveSymlinks(posixPath); }

void removeStaleTemporaries(const std::string& folderPosix) { platform::removeStaleTemporaries(folderPosix); }

}  // namespace vek
