#include "cli/report/failure_causes.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <vek/VekEncode.h>
#include <vek/environment.h>
#include <vek/file_sharing.h>
#include <vek/messages.h>
#include <vek/result_codes.h>

namespace vek::cli {
namespace {

namespace fs = std::filesystem;

// The control's limits on Windows paths: the temporary folder's path, a folder
// in which a temporary name can be made, and an output path.
constexpr std::size_t kMaxTempPath = 255;
constexpr std::size_t kMaxTempNameFolder = 246;
constexpr std::size_t kMaxOutputPath = 259;

// The free descriptors below which a command may run out of them: a
// one-job encode opens its input, its output, the engine's test file in the
// output folder and the libraries; a split encode more.
constexpr int kDescriptorsNeeded = 16;

// Less room than this after a failed write: the file system is full (the
// largest single write of the engine or of vek's own copies is smaller).
constexpr unsigned long long kNearlyFull = 1024 * 1024;

// The highest number of the engine's test file, vek<hex>.tmp.
constexpr unsigned kLastTempNumber = 0xFFFF;

std::string modeText(const struct stat& st) {
  char text[48];
  std::snprintf(text, sizeof text, "mode %04o, owner uid %u", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(st.st_uid));
  return text;
}

std::string kilobytes(unsigned long long bytes) { return std::to_string(bytes / 1024) + " KB"; }

// The bytes an unprivileged writer may still put on the file system of `path`.
std::optional<unsigned long long> freeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

// The bytes this process may still write there: root may use the blocks
// kept back for it.
std::optional<unsigned long long> roomFor(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  const auto blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
  return static_cast<unsigned long long>(blocks) * vfs.f_frsize;
}

// The size of the control module's file, which carries both libraries: what
// deploying them needs at the most. The module is the one that holds the
// public API's code; 0 when its file cannot be found.
unsigned long long controlModuleSize() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&vek::resultMessage), &info) == 0 || info.dli_fname == nullptr) return 0;
  struct stat st {};
  if (::stat(info.dli_fname, &st) != 0) return 0;
  return static_cast<unsigned long long>(st.st_size);
}

// The deepest existing folder on the way to `path` (which may exist itself).
fs::path deepestExisting(fs::path path) {
  std::error_code ec;
  while (!path.empty() && !fs::exists(path, ec) && path != path.parent_path()) path = path.parent_path();
  return path;
}

std::optional<std::string> tmpdirIsAFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir == '\0') return std::nullopt;
  struct stat st {};
  if (::stat(tmpdir, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string("vek: the temporary folder $TMPDIR (") + tmpdir +
         ") is a file, not a folder: point TMPDIR at a folder";
}

std::optional<std::string> tempPathTooLong(const std::string& temp) {
  const std::string deploy = vek::deploymentFolder().value_or(temp);
  if (temp.size() > kMaxTempPath) {
    return "vek: the temporary folder " + temp + " has " + std::to_string(temp.size()) +
           " characters; the control takes at most " + std::to_string(kMaxTempPath) +
           ": point TMPDIR at a shorter folder";
  }
  if (deploy.size() > kMaxTempNameFolder) {
    const std::size_t over = deploy.size() - kMaxTempNameFolder;
    return "vek: the deployment folder " + deploy + " has " + std::to_string(deploy.size()) +
           " characters, and no temporary file name can be made in a folder of more than " +
           std::to_string(kMaxTempNameFolder) + ": point TMPDIR at a folder " + std::to_string(over) +
           " characters shorter";
  }
  return std::nullopt;
}

std::optional<std::string> tempSpaceShort() {
  const auto folder = vek::deploymentFolderPath();
  if (!folder) return std::nullopt;
  const std::string place = deepestExisting(fs::path(*folder)).lexically_normal().string();
  const auto free = freeBytes(place);
  const unsigned long long needed = controlModuleSize();
  if (!free || needed == 0 || *free >= needed) return std::nullopt;
  return "vek: the file system of " + place + " has " + kilobytes(*free) + " free; the libraries need up to " +
         kilobytes(needed) + ": free some space there, or point TMPDIR at another folder";
}

// The temporary folder is never chosen on a noexec mount, but the deployment
// folder in it may be a mount of its own.
std::optional<std::string> deploymentOnNoexec() {
  const auto folder = vek::deploymentFolderPath();
  if (!folder) return std::nullopt;
  const std::string place = deepestExisting(fs::path(*folder)).lexically_normal().string();
  struct statvfs vfs {};
  if (::statvfs(place.c_str(), &vfs) != 0 || (vfs.f_flag & ST_NOEXEC) == 0) return std::nullopt;
  return "vek: " + place +
         " is on a file system mounted noexec: libraries cannot be loaded from it; set TMPDIR to a "
         "folder of yours on a file system that allows executing programs";
}

std::optional<std::string> folderCause(const fs::path& folder) {
  const fs::path existing = deepestExisting(folder);
  struct stat st {};
  if (existing.empty() || ::stat(existing.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    if (existing == folder) return "vek: " + folder.string() + " is a file, not a folder";
    return "vek: " + existing.string() + " is a file, so the folder " + folder.string() + " cannot be made";
  }
  if (::access(existing.c_str(), W_OK | X_OK) != 0) {
    if (existing == folder) return "vek: you may not write in " + folder.string() + " (" + modeText(st) + ")";
    return "vek: " + folder.string() + " does not exist and cannot be made: you may not write in " + existing.string() +
           " (" + modeText(st) + ")";
  }
  if (const auto free = freeBytes(existing); free && *free == 0) {
    return "vek: the file system of " + existing.string() + " is full (0 bytes free)";
  }
  return std::nullopt;
}

// Every name the engine tries for the test file it makes in the output
// folder (GetTempFileNameA with the prefix "vek") exists there.
std::optional<std::string> tempNamesTaken(const fs::path& folder) {
  for (unsigned number = 1; number <= kLastTempNumber; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "vek%X.tmp", number);
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) != 0) return std::nullopt;
  }
  return "vek: every name of the engine's test file, vek1.tmp to vekFFFF.tmp, is taken in " + folder.string() +
         ", so it cannot check that it may write there: move those files away (another user may own them), or "
         "write the MP3 into another folder";
}

// The file-size limit (ulimit -f), when one is set; with `reachedBy`, only
// when that file has grown to it.
std::optional<std::string> fileSizeLimitCause(const fs::path& reachedBy = {}) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  struct stat st {};
  if (!reachedBy.empty() && (::stat(reachedBy.c_str(), &st) != 0 || static_cast<rlim_t>(st.st_size) < limit.rlim_cur)) {
    return std::nullopt;
  }
  return "vek: no file may grow past the file-size limit of " + kilobytes(limit.rlim_cur) +
         " (ulimit -f): raise it ('ulimit -f unlimited')";
}

// A file system with next to no room left: what a write that failed for
// want of space leaves behind. `role` says what the folder holds, if not
// the output.
std::optional<std::string> fullDiskCause(const fs::path& folder, const std::string& role, const std::string& step) {
  const std::string place = deepestExisting(folder).string();
  const auto room = roomFor(place);
  if (!room || *room >= kNearlyFull) return std::nullopt;
  return "vek: no space left on the device: the file system of " + place + role + " has " + kilobytes(*room) +
         " free: " + step;
}

constexpr const char* kTempStep = "free some space there, or point TMPDIR at another folder";

// A full file system where the output is written; for a `temporary` output,
// which lies in vek's private folder in the temporary folder, that one.
std::optional<std::string> outputDiskFull(const fs::path& output, bool temporary) {
  if (temporary) {
    return fullDiskCause(output.parent_path().parent_path(),
                         " (the temporary folder, which holds the MP3 on its way to standard output)", kTempStep);
  }
  return fullDiskCause(output.parent_path(), "", "free some space there, or write the MP3 to another file system");
}

// A split encode writes its segments into the temporary folder.
std::optional<std::string> segmentDiskFull() {
  const std::string temp = vek::temporaryFolder();
  if (temp.empty()) return std::nullopt;
  return fullDiskCause(fs::path(temp), " (the temporary folder, which holds the segments of a split encode)",
                       kTempStep);
}

// A file-size limit that the output has reached; a full file system, the
// output's, then the temporary folder's; else a file-size limit, which the
// failed write may have met in either place.
std::optional<std::string> writeCause(const fs::path& output, bool temporary) {
  if (auto cause = fileSizeLimitCause(output)) return cause;
  if (auto cause = outputDiskFull(output, temporary)) return cause;
  if (auto cause = temporary ? std::nullopt : segmentDiskFull()) return cause;
  return fileSizeLimitCause();
}

}  // namespace

std::optional<std::string> temporaryFolderCause(int32_t number) {
  if (number != kErrorFolder && number != kErrorLibrary) return std::nullopt;
  if (auto cause = tmpdirIsAFile()) return cause;
  const std::string temp = vek::temporaryFolder();
  if (temp.empty()) return std::nullopt;
  if (auto cause = tempPathTooLong(temp)) return cause;
  if (auto cause = deploymentOnNoexec()) return cause;
  return tempSpaceShort();
}

std::string outputCause(int32_t number, const std::string& outputPosix, bool temporary) {
  const bool write = number == kResultOutputWriteFailed;
  if (number != kResultOutputFolderFailed && number != kResultOutputCreateFailed && !write) return {};
  std::error_code ec;
  const fs::path output = fs::absolute(outputPosix, ec);
  if (ec) return {};
  if (write) {
    const auto cause = writeCause(output, temporary);
    return cause ? *cause + "\n" : std::string();
  }
  const std::string windows = vek::toWindowsPath(output.string()).value_or("");
  if (windows.size() > kMaxOutputPath) {
    return "vek: the output path " + windows + " has " + std::to_string(windows.size()) +
           " characters; the control takes at most " + std::to_string(kMaxOutputPath) + "\n";
  }
  if (number == kResultOutputCreateFailed) {
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "vek: " + output.string() + " is a folder\n";
    if (::stat(output.c_str(), &st) == 0 && ::access(output.c_str(), W_OK) != 0) {
      return "vek: you may not write " + output.string() + " (" + modeText(st) + ")\n";
    }
  }
  auto cause = number == kResultOutputFolderFailed ? tempNamesTaken(output.parent_path()) : std::nullopt;
  if (!cause) cause = folderCause(output.parent_path());
  return cause ? *cause + "\n" : std::string();
}

std::optional<std::string> inputCause(const std::string& posixPath) {
  struct stat st {};
  if (::stat(posixPath.c_str(), &st) != 0) {
    return errno == ENOENT ? "it does not exist" : "it cannot be looked at (" + std::string(std::strerror(errno)) + ")";
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file (a FIFO, a device or a socket)";
  if (::access(posixPath.c_str(), R_OK) != 0) return "you may not read it (" + modeText(st) + ")";
  return std::nullopt;
}

std::optional<std::string> outputKindCause(const std::string& posixPath) {
  struct stat st {};
  if (::stat(posixPath.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::nullopt;
  return "it is not a regular file (a FIFO, a device or a socket)";
}

std::string readCause(const std::string& posixPath) {
  if (auto cause = inputCause(posixPath)) return *cause;
  if (vek::fileBeingWritten(posixPath)) return "another program is writing it";
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return "it exists and may be read, but its tag did not fit in the memory limit of " +
           std::to_string(limit.rlim_cur / (1024 * 1024)) + " MB (ulimit -v)";
  }
  return "it exists and may be read, but its tag could not be loaded (is memory short?)";
}

std::string descriptorCause() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  const int allowed = static_cast<int>(limit.rlim_cur);
  if (allowed >= 4 * kDescriptorsNeeded) return {};
  // A new descriptor takes the lowest free number below the limit.
  int free = 0;
  for (int fd = 0; fd < allowed; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ++free;
  }
  if (free >= kDescriptorsNeeded) return {};
  return "vek: only " + std::to_string(free) + " of the " + std::to_string(allowed) +
         " file descriptors that 'ulimit -n' allows are free, too few to open the files vek needs: raise the "
         "limit ('ulimit -n 1024')\n";
}

std::string temporaryWriteStep(int error) {
  if (error == EFBIG) return "raise the file-size limit ('ulimit -f unlimited')";
  if (error == ENOSPC || error == EDQUOT) return "free some space there, or point TMPDIR at another folder";
  return {};
}

}  // namespace vek::cli
