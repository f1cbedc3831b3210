// See private_folder.h.
#include "cli/private_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <vek/environment.h>

namespace vek::cli {

namespace {

// The POSIX form of the temporary folder the control uses. Asking the
// platform first makes the per-user default folder exist (mode 0700).
std::string temporaryFolder() {
  (void)vek::temporaryFolder();
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp/vek-" + std::to_string(getuid());
}

}  // namespace

std::string PrivateFolder::create() {
  std::string pattern = temporaryFolder() + "/vek-split-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    return "cannot make a folder for the segments in " + temporaryFolder() + ": " + std::strerror(errno);
  }
  path_ = name.data();
  return {};
}

void PrivateFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace vek::cli
