// Deployment of a carried library into the deployment folder.
#include "host/deployment.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/host_error.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_trust.h"
#include "platform/path_map.h"
#include "platform/temp_path.h"
#include "platform/win32_types.h"

namespace vek::host {
namespace {

// How often a library is written again, and opened again, when other
// processes deploy it at the same moment (see placeFile).
constexpr int kPlaceAttempts = 6;

// One copy per thread that creates hosts, as the control's module state.
thread_local int32_t tInstanceCount = 0;
thread_local std::string tDeployFolder;

// The lookup of a file at a path, as a directory listing of normal files sees
// it: folders, hidden and system files count as absent.
bool fileStands(const std::string& path) {
  const uint32_t attributes = platform::GetFileAttributesA(platform::toAnsi(path));
  if (attributes == platform::INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_HIDDEN |
                        platform::FILE_ATTRIBUTE_SYSTEM)) == 0;
}

// The whole file as bytes; nullopt when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
  platform::File file = platform::File::open(platform::toAnsi(path), platform::File::Mode::Read);
  if (!file.isOpen()) return std::nullopt;
  const int64_t length = file.size();
  if (length < 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (file.read(bytes.data(), bytes.size()) != length) return std::nullopt;
  // A file that grew while we read it: take what was there when we asked.
  return bytes;
}

// The folder part of a path, up to and including its last separator; ".\"
// when the path names a file in the current folder (an empty folder would put
// the temporary file at the root of the drive).
std::string folderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string(".\\") : path.substr(0, separator + 1);
}

}  // namespace

int32_t InstanceCount() { return tInstanceCount; }
const std::string& DeployFolder() { return tDeployFolder; }

DeploymentHost::DeploymentHost(HostEnvironment env) : env_(std::move(env)) {}

void DeploymentHost::setDeployFolder(const std::string& folder) { tDeployFolder = folder; }
void DeploymentHost::addToInstanceCount(int32_t delta) { tInstanceCount += delta; }

std::string DeploymentHost::GetTempPathString() const {
  std::string temp = platform::GetTempPathA();
  // The lookup offers a buffer of 255 characters: a longer answer is a failure.
  if (temp.empty() || temp.size() > 255) return {};
  if (temp.back() != '\\') temp.push_back('\\');
  return platform::fromAnsi(temp);
}

bool DeploymentHost::CreateNewDirectory(const std::string& NewDirectory) const {
  if (NewDirectory.empty()) return false;
  std::string folder = platform::toAnsi(NewDirectory);
  if (folder.back() != '\\') folder.push_back('\\');
  // Every prefix up to a backslash, from the root down; levels that exist
  // refuse quietly.
  for (size_t i = folder.find('\\'); i != std::string::npos; i = folder.find('\\', i + 1)) {
    platform::CreateDirectoryA(std::string_view(folder).substr(0, i + 1), 0700);
  }
  const uint32_t attributes = platform::GetFileAttributesA(folder);
  return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void DeploymentHost::ExtractRes(const std::string& OutFile, int32_t ResNumber) const {
  std::optional<std::span<const uint8_t>> bytes;
  try {
    if (env_.resource) bytes = env_.resource(ResNumber);
  } catch (...) {
    return;
  }
  if (!bytes) return;
  const std::string target = platform::toAnsi(OutFile);
  std::string temporary;
  if (platform::GetTempFileNameA(folderOf(target), "vek", 0, temporary) == 0) return;
  platform::File file = platform::File::open(temporary, platform::File::Mode::CreateTruncate);
  bool ok = file.isOpen() && file.writeAll(bytes->data(), bytes->size()) && file.sync();
  ok = file.close() && ok;
  ok = ok && platform::MoveFileExA(temporary, target, platform::MOVEFILE_REPLACE_EXISTING);
  if (!ok) platform::DeleteFileA(temporary);
}

int32_t DeploymentHost::ExtractResAdler32(int32_t ResNumber) const {
  try {
    if (!env_.resource) return 0;
    const auto bytes = env_.resource(ResNumber);
    return bytes ? Adler32(*bytes) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t DeploymentHost::Adler32file(const std::string& Inputfile) const {
  const auto bytes = readWholeFile(Inputfile);
  if (!bytes) throw HostError::unexpected(env_.supportAddress);
  return Adler32(*bytes);
}

// Each sum is reduced only when it exceeds its modulus, and then to its
// remainder. A byte adds at most 255 to s1, so a reduced s1 needs one
// subtraction; s1 adds at most 65531 to s2, so a reduced s2 at most three.
// Subtracting gives the same remainders as `%=` without a division per byte
// (twice as fast; every control checks both libraries it deploys).
int32_t DeploymentHost::Adler32(std::span<const uint8_t> gData) {
  int32_t s1 = 0;
  int32_t s2 = 0;
  for (const uint8_t b : gData) {
    s1 += b;
    s2 += s1;
    if (s1 > 65531) s1 -= 65531;
    if (s2 > 32761) {
      s2 -= 32761;
      if (s2 >= 32761) s2 -= 32761;
      if (s2 >= 32761) s2 -= 32761;
    }
  }
  return SetHILOword(s1, s2);
}

int32_t DeploymentHost::SetHILOword(int32_t Loword, int32_t Hiword) {
  const uint32_t low = static_cast<uint32_t>(Loword) & 0xFFFFu;
  const uint32_t high = static_cast<uint32_t>(Hiword) & 0xFFFFu;
  return static_cast<int32_t>((high << 16) | low);
}

std::string DeploymentHost::deploymentFolder() const {
  const std::string temp = GetTempPathString();
  if (temp.empty()) throw HostError::folder(kDeployFolderName);
  return temp + kDeployFolderName;
}

platform::LibraryFile DeploymentHost::placeFile(const std::string& folder, const std::string& path,
                                                int32_t resource) const {
  const bool present = fileStands(path);
  if (!present) {
    // Nothing is made on a way that others may change: only missing levels
    // are made, and only below folders that passed.
    const auto posixFolder = platform::toPosixPath(platform::toAnsi(folder));
    const platform::FolderCheck way = platform::checkFolderChain(posixFolder.value_or(""));
    if (!way.trusted() && way.fault != platform::FolderFault::Missing) throw HostError::folder(folder);
    if (!CreateNewDirectory(folder)) throw HostError::folder(folder);
  }
  if (!platform::isTrustedFolder(platform::toAnsi(folder))) throw HostError::folder(folder);
  if (present) {
    platform::LibraryFile file = platform::LibraryFile::open(platform::toAnsi(path));
    if (file.fault() == platform::LibraryFault::Unopenable) throw HostError::unexpected(env_.supportAddress);
    if (holdsResource(file, resource)) return file;
    // Not deleted first: the new copy's rename replaces it whole, so that
    // another process's engine binding it meanwhile finds the old file or
    // the new one, never none.
  }
  // Other processes may deploy the same file at the same moment (vek's
  // segment workers all start together, after an upgrade all find the old
  // file): one's deletion of the old file may take our new one, or one's
  // copy may be renamed over ours while we open it. Every copy at the name
  // is written and renamed whole, so another look, or another copy, settles
  // it.
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    ExtractRes(path, resource);
    for (int look = 0; look < kPlaceAttempts; ++look) {
      platform::LibraryFile file = platform::LibraryFile::open(platform::toAnsi(path));
      if (isCopyOf(file, resource)) return file;
      // ExtraLinks: the file opened lost its name to another copy (or has a
      // second one); look again. Anything else: write it again.
      if (file.fault() != platform::LibraryFault::ExtraLinks) break;
    }
  }
  return {};
}

std::vector<uint8_t> DeploymentHost::checkedBytes(const platform::LibraryFile& file) const {
  auto bytes = file.readAll();
  if (!bytes) throw HostError::unexpected(env_.supportAddress);
  return std::move(*bytes);
}

bool DeploymentHost::holdsResource(const platform::LibraryFile& file, int32_t resource) const {
  if (!file.acceptable()) return false;
  const std::vector<uint8_t> bytes = checkedBytes(file);
  // An empty file never passes, whatever the resource's checksum.
  if (bytes.empty()) return false;
  // The same bytes have the same checksum: only a file that differs needs the
  // two sums (and passes when they agree, as the checksum rule says).
  if (sameAsResource(bytes, resource)) return true;
  return Adler32(bytes) == ExtractResAdler32(resource);
}

bool DeploymentHost::sameAsResource(std::span<const uint8_t> bytes, int32_t resource) const {
  std::optional<std::span<const uint8_t>> wanted;
  try {
    if (env_.resource) wanted = env_.resource(resource);
  } catch (...) {
    return false;
  }
  return wanted && std::equal(bytes.begin(), bytes.end(), wanted->begin(), wanted->end());
}

bool DeploymentHost::isCopyOf(const platform::LibraryFile& file, int32_t resource) const {
  if (!file.acceptable()) return false;
  const std::vector<uint8_t> bytes = checkedBytes(file);
  return !bytes.empty() && sameAsResource(bytes, resource);
}

}  // namespace vek::host
