/*
 * Looks for a cause the system can confirm after a failure and words it as a line for the user.
 * Separate entry points serve the temporary folder, the output and the reading of a file; the
 * first two answer only for the result numbers they know. The checks run in a fixed order and the
 * first that matches ends the search, so later ones can build on what earlier ones ruled out. A
 * folder that may not exist yet is judged by its deepest existing ancestor, since that is where it
 * would be made.
 */
#include "cli/failure_causes.h"

#include <dlfcn.h>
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

std::string modeText(const struct stat& st) {
  char text[48];
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
  // an ordinary folder reads as 0755.
  std::snprintf(text, sizeof text, "mode %04o, owner uid %u", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(st.st_uid));
  return text;
}

// The division rounds down: 1023 bytes show as "0 KB".
std::string kilobytes(unsigned long long bytes) { return std::to_string(bytes / 1024) + " KB"; }

// The bytes an unprivileged writer may still put on the file system of `path`.
std::optional<unsigned long long> freeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes, so the two belong together; it leaves out the blocks
  // reserved for root.
  return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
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
  // The climb stops at "/", which is its own parent, or at an empty path for a relative one with
  // no existing part, so callers must expect empty. With `ec` given, a level that cannot be
  // examined counts as absent instead of throwing.
  std::error_code ec;
  while (!path.empty() && !fs::exists(path, ec) && path != path.parent_path()) path = path.parent_path();
  return path;
}

std::optional<std::string> tmpdirIsAFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || *tmpdir == '\0') return std::nullopt;
  struct stat st {};
  // A TMPDIR that does not exist is no match here; only something that exists and is not a folder
  // is.
  if (::stat(tmpdir, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string("vek: the temporary folder $TMPDIR (") + tmpdir +
         ") is a file, not a folder: point TMPDIR at a folder";
}

std::optional<std::string> tempPathTooLong(const std::string& temp) {
  // Without a deployment folder the temporary folder stands in, so the lower limit of 246 then
  // applies to it too.
  const std::string deploy = vek::deploymentFolder().value_or(temp);
  if (temp.size() > kMaxTempPath) {
    return "vek: the temporary folder " + temp + " has " + std::to_string(temp.size()) +
           " characters; the control takes at most " + std::to_string(kMaxTempPath) +
           ": point TMPDIR at a shorter folder";
  }
  if (deploy.size() > kMaxTempNameFolder) {
    // The excess tells the user how much to cut: a folder of 250 characters is 4 over.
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
  // An unknown size on either side means no claim about space; a module size of 0 stands for "not
  // found", not for a need of nothing.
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

// Covers both a folder that exists and one still to be made: when `existing` equals `folder` the
// message speaks of the folder itself, otherwise of the ancestor that blocks it.
std::optional<std::string> folderCause(const fs::path& folder) {
  const fs::path existing = deepestExisting(folder);
  struct stat st {};
  if (existing.empty() || ::stat(existing.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    if (existing == folder) return "vek: " + folder.string() + " is a file, not a folder";
    return "vek: " + existing.string() + " is a file, so the folder " + folder.string() + " cannot be made";
  }
  // Making an entry in a folder takes the right to search it as well as to write in it, hence both
  // bits.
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

}  // namespace

// The length checks come before the two that look at the mount, and noexec before free space,
// because freeing space would not help where libraries cannot be loaded.
std::optional<std::string> temporaryFolderCause(int32_t number) {
  if (number != kErrorFolder && number != kErrorLibrary) return std::nullopt;
  if (auto cause = tmpdirIsAFile()) return cause;
  const std::string temp = vek::temporaryFolder();
  if (temp.empty()) return std::nullopt;
  if (auto cause = tempPathTooLong(temp)) return cause;
  if (auto cause = deploymentOnNoexec()) return cause;
  return tempSpaceShort();
}

// Unlike temporaryFolderCause, the lines returned here end in a newline, and an empty string means
// no cause was found.
std::string outputCause(int32_t number, const std::string& outputPosix) {
  if (number != kResultOutputFolderFailed && number != kResultOutputCreateFailed) return {};
  std::error_code ec;
  // Made absolute so that parent_path() below names a real folder even when the output was given
  // as a bare file name.
  const fs::path output = fs::absolute(outputPosix, ec);
  if (ec) return {};
  const std::string windows = vek::toWindowsPath(output.string()).value_or("");
  if (windows.size() > kMaxOutputPath) {
    return "vek: the output path " + windows + " has " + std::to_string(windows.size()) +
           " characters; the control takes at most " + std::to_string(kMaxOutputPath) + "\n";
  }
  // Only a failed create concerns the file itself. Both tests need the file to exist; a missing
  // one falls through to the folder check, as does an existing one that may be written.
  if (number == kResultOutputCreateFailed) {
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "vek: " + output.string() + " is a folder\n";
    if (::stat(output.c_str(), &st) == 0 && ::access(output.c_str(), W_OK) != 0) {
      return "vek: you may not write " + output.string() + " (" + modeText(st) + ")\n";
    }
  }
  const auto cause = folderCause(output.parent_path());
  return cause ? *cause + "\n" : std::string();
}

std::string readCause(const std::string& posixPath) {
  struct stat st {};
  if (::stat(posixPath.c_str(), &st) != 0) {
    // errno still belongs to the stat above, so no other system call may come between them.
    return errno == ENOENT ? "it does not exist" : "it cannot be looked at (" + std::string(std::strerror(errno)) + ")";
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file (a FIFO, a device or a socket)";
  if (::access(posixPath.c_str(), R_OK) != 0) return "you may not read it (" + modeText(st) + ")";
  rlimit limit{};
  // Reached only for a readable regular file, which leaves memory as the explanation. rlim_cur is
  // in bytes: `ulimit -v 524288` sets 536870912, shown as 512 MB.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return "it exists and may be read, but its tag did not fit in the memory limit of " +
           std::to_string(limit.rlim_cur / (1024 * 1024)) + " MB (ulimit -v)";
  }
  return "it exists and may be read, but its tag could not be loaded (is memory short?)";
}

}  // namespace vek::cli
