#include "platform/temp_path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <contract/deployment_names.h>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/folder_trust.h"
#include "platform/path_map.h"
#include "platform/private_folder.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

// The deployment folder's name in a POSIX path (without its backslash).
std::string deployFolderPosixName() {
  std::string name = contract::kDeployFolderName;
  while (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

// Folder Z:\tmp, prefix "abcd" and 0x1F give Z:\tmp\abc1F.tmp.
std::string hexName(std::string_view folder, std::string_view prefix, uint32_t unique) {
  std::string name(folder);
  if (name.empty() || (name.back() != '\\' && name.back() != '/')) name.push_back('\\');
  name += prefix.substr(0, 3);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", unique);
  name += hex;
  name += ".tmp";
  return name;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The Windows form (ANSI, ending in '\') of a folder; empty when it has none.
// A folder the page cannot express has no ANSI form: a '?' in its place
// would be another folder, one that someone else may create first.
std::string ansiFolder(const std::string& posix) {
  auto windows = toWindowsPath(posix);
  if (!windows) return {};
  auto converted = nameToAnsi(*windows);
  if (!converted || converted->empty()) return {};
  std::string ansi = std::move(*converted);
  if (ansi.back() != '\\') ansi.push_back('\\');
  return ansi;
}

TempRefusal refusalOf(const FolderCheck& check, TempCandidate& candidate) {
  candidate.owner = check.owner;
  candidate.mode = check.mode;
  if (check.fault == FolderFault::Missing) return TempRefusal::Missing;
  if (!check.atFolder) {
    candidate.level = check.level;
    return TempRefusal::UnsafeAbove;
  }
  switch (check.fault) {
    case FolderFault::None: return TempRefusal::None;
    case FolderFault::OtherOwner: return TempRefusal::OtherOwner;
    case FolderFault::WritableByOthers: return TempRefusal::WritableByOthers;
    default: return TempRefusal::NotAFolder;
  }
}

// The folder at `path` itself, or the target of a symlink of this user or
// root standing there: what the deployment folder below it will lie in.
std::string folderItself(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

// The deepest folder on the way to `path` that exists: where a folder still
// to be made would lie.
std::string deepestExisting(std::string path) {
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0 && path.size() > 1) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return path;
}

bool onNoexecMount(const std::string& path) {
  struct statvfs vfs {};
  return ::statvfs(deepestExisting(path).c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOEXEC) != 0;
}

// $TMPDIR is the user's own choice and is taken as it is (the deployment
// then judges the way to its folder, and refuses with its own error), except
// where another user or a mount option, and not the user, stands in the way:
// its file system is mounted noexec, or the deployment folder in it has been
// made by another user (as anyone may in a shared /tmp).
TempRefusal judgeTmpdir(TempCandidate& candidate) {
  if (ansiFolder(candidate.path).empty()) return TempRefusal::NoWindowsForm;
  if (onNoexecMount(candidate.path)) return TempRefusal::NoExec;
  const std::string deployment = candidate.path + "/" + deployFolderPosixName();
  const FolderCheck check = checkFolderChain(deployment);
  if (check.fault == FolderFault::OtherOwner && check.atFolder) {
    candidate.level = deployment;
    candidate.owner = check.owner;
    return TempRefusal::OtherOwner;
  }
  return TempRefusal::None;
}

// The other places are taken only when they may hold the libraries.
TempRefusal judgeDefault(TempCandidate& candidate) {
  const std::string folder = folderItself(candidate.path);
  const FolderCheck check = checkFolderChain(folder);
  if (!check.trusted()) return refusalOf(check, candidate);
  if (onNoexecMount(folder)) return TempRefusal::NoExec;
  if (ansiFolder(candidate.path).empty()) return TempRefusal::NoWindowsForm;
  return TempRefusal::None;
}

TempRefusal judge(TempCandidate& candidate) {
  if (candidate.path.empty()) return TempRefusal::Unset;
  return candidate.source == TempSource::Tmpdir ? judgeTmpdir(candidate) : judgeDefault(candidate);
}

// Makes a folder of vek's own when it is missing; one that stands there
// already is judged as it is.
void makePrivate(const std::string& path) {
  const int fd = openPrivateFolder(path, true);
  if (fd >= 0) sys().close(fd);
}

std::string fromVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? withoutTrailingSlashes(value) : std::string();
}

TempCandidate candidateAt(TempSource source) {
  TempCandidate candidate;
  candidate.source = source;
  switch (source) {
    case TempSource::Tmpdir: candidate.path = fromVariable("TMPDIR"); break;
    case TempSource::RuntimeDir: candidate.path = fromVariable("XDG_RUNTIME_DIR"); break;
    case TempSource::PerUser:
      candidate.path = "/tmp/vek-" + std::to_string(::geteuid());
      makePrivate(candidate.path);
      break;
    case TempSource::Cache:
      if (const std::string cache = userCacheFolder(); !cache.empty()) {
        candidate.path = cache + "/vek";
        makePrivate(candidate.path);
      }
      break;
  }
  candidate.refusal = judge(candidate);
  return candidate;
}

// A $TMPDIR that has no Windows form ends the search: a folder the user
// named and the control cannot express is refused, not replaced.
bool isFinal(const TempCandidate& c) {
  return c.source == TempSource::Tmpdir && c.refusal == TempRefusal::NoWindowsForm;
}

}  // namespace

std::vector<TempCandidate> tempFolderCandidates() {
  std::vector<TempCandidate> tried;
  for (TempSource source : {TempSource::Tmpdir, TempSource::RuntimeDir, TempSource::PerUser, TempSource::Cache}) {
    tried.push_back(candidateAt(source));
    if (tried.back().refusal == TempRefusal::None || isFinal(tried.back())) break;
  }
  return tried;
}

std::string GetTempPathA() {
  const std::vector<TempCandidate> tried = tempFolderCandidates();
  if (tried.back().refusal != TempRefusal::None) return {};
  return ansiFolder(tried.back().path);
}

uint32_t GetTempFileNameA(std::string_view folder, std::string_view prefix, uint32_t unique,
                          std::string& tempFileName) {
  // At 246 characters the longest name has 246 + 1 + 3 + 4 + 4 = 258, within the 259 of kMaxPath.
  if (folder.size() > 246) return 0;
  if (unique != 0) {
    tempFileName = hexName(folder, prefix, unique & 0xFFFF);
    return unique & 0xFFFF;
  }
  File f;
  std::string name;
  const uint32_t number = createTempFile(folder, prefix, name, f);
  if (number == 0) return 0;
  if (!f.close()) {
    if (auto posix = toPosixPath(name)) sys().unlink(posix->c_str());
    return 0;
  }
  tempFileName = name;
  return number;
}

uint32_t createTempFile(std::string_view folder, std::string_view prefix, std::string& tempFileName, File& file) {
  if (folder.size() > 246) return 0;
  static thread_local std::mt19937 random{std::random_device{}()};
  uint32_t number = 1 + random() % 0xFFFF;
  // The step wraps 65535 to 1, so 0, the failure result, never comes up and the loop tries each
  // number once.
  for (int tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
    const std::string candidate = hexName(folder, prefix, number);
    auto posix = toPosixPath(candidate);
    if (!posix) return 0;
    file = File::openPosix(*posix, File::Mode::CreateNewReadWrite, 0600);
    if (file.isOpen()) {
      tempFileName = candidate;
      return number;
    }
    // Only a taken name is worth another number.
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace vek::platform
