/*
 * Finds the temporary folder and makes files in it. GetTempPathA turns a POSIX folder into its
 * Windows form, then into ANSI, and returns an empty string when either step fails. Both file
 * functions take names from hexName; for unique 0 GetTempFileNameA leaves the creation to
 * createTempFile, which maps each candidate back to POSIX and opens it exclusively.
 */
#include "platform/temp_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/path_map.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

std::string defaultTempFolder() {
  const std::string folder = "/tmp/vek-" + std::to_string(::geteuid());
  if (sys().mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // An existing name passes the mkdir, so it is examined here; lstat does not follow a symlink of
  // that name. Mode 0755 passes, 0775 is refused for its group write bit.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 022) != 0) {
    return {};
  }
  return folder;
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

}  // namespace

std::string GetTempPathA() {
  const char* env = std::getenv("TMPDIR");
  const std::string posix = (env != nullptr && *env != '\0') ? std::string(env) : defaultTempFolder();
  if (posix.empty()) return {};
  auto windows = toWindowsPath(posix);
  if (!windows) return {};
  // A folder the page cannot express has no ANSI form: a '?' in its place
  // would be another folder, one that someone else may create first.
  auto converted = nameToAnsi(*windows);
  if (!converted) return {};
  std::string ansi = std::move(*converted);
  if (ansi.back() != '\\') ansi.push_back('\\');
  return ansi;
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
