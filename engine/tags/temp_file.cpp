// The temporary file of the ID3v2 writer and remover (see temp_file.h).
#include "engine/tags/temp_file.h"

#include <cstring>

#include "platform/file_system.h"
#include "platform/path_map.h"
#include "platform/replace_file.h"
#include "platform/share_mode.h"
#include "platform/temp_path.h"
#include "platform/win32_types.h"

namespace vek::tags {

std::string TempFolder;

std::string temporaryFolder() {
  std::string folder = TempFolder;
  while (!folder.empty() && folder.back() == ' ') folder.pop_back();
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

TempFileGuard::~TempFileGuard() {
  if (name.empty()) return;
  const auto posix = platform::toPosixPath(name);
  if (!file.isOpen() || (posix && platform::nameStillNames(*posix, file.fd()))) platform::DeleteFileA(name);
}

bool makeTempFile(TempFileGuard& temp) {
  std::string name;
  if (platform::createTempFile(temporaryFolder(), "vek", name, temp.file) == 0) return false;
  temp.name = name;
  return true;
}

NormalAttributes::NormalAttributes(std::string_view target)
    : target_(target), saved_(platform::GetFileAttributesA(target)) {
  platform::SetFileAttributesA(target_, platform::FILE_ATTRIBUTE_NORMAL);
}

NormalAttributes::~NormalAttributes() {
  if (saved_ != platform::INVALID_FILE_ATTRIBUTES) platform::SetFileAttributesA(target_, saved_);
}

bool FileAppender::append(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  if (buffer_.size() + bytes.size() > kCapacity) {
    if (!flush()) return false;
    if (bytes.size() >= kCapacity) {
      failed_ = !file_.writeAll(bytes.data(), bytes.size());
      return !failed_;
    }
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool FileAppender::flush() {
  if (failed_) return false;
  if (!buffer_.empty()) {
    failed_ = !file_.writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  return !failed_;
}

int32_t appendTargetTail(platform::File& target, int64_t skip, platform::File& temp) {
  if (!target.seek(skip)) return kV2TargetUnreadable;
  std::vector<uint8_t> block(kCopyBlock);
  for (;;) {
    const int64_t n = target.read(block.data(), block.size());
    if (n < 0) return kV2TargetUnreadable;
    if (n == 0) return kV2Written;
    if (!temp.writeAll(block.data(), static_cast<std::size_t>(n))) return kV2TempWriteFailed;
  }
}

int32_t replaceTarget(platform::File& temp, platform::File& lockedTarget, std::string_view target) {
  // A close can be the first report of a failed write (full disk, network
  // folder): the copy would then be short.
  if (!temp.closeCheck()) return kV2TempWriteFailed;
  if (!platform::replaceLockedFile(temp, lockedTarget, target)) return kV2CopyBackFailed;
  // The lock lasts until the target is replaced. A write in place was synced
  // and checked already, so this close can no longer undo a done replace.
  lockedTarget.close();
  return kV2Written;
}

bool isReadOnly(std::string_view path) {
  const uint32_t attributes = platform::GetFileAttributesA(path);
  return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_READONLY);
}

}  // namespace vek::tags
