/*
 * Gives tests a unique scratch folder and temporary changes to environment variables, each undone
 * by a destructor. The folder's cleanup reports errors through error codes instead of throwing.
 * The environment belongs to the whole process, so other threads see a change while its scope
 * lives.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/path_map.h"

namespace vek::test {

TempDir::TempDir() {
  const char* base = std::getenv("VEK_TEST_TMP");
  std::string pattern = std::string(base ? base : "/tmp") + "/vek-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again, in case a test left a read-only folder.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so without the symlink test the permissions of a folder outside
    // this tree could be changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    }
  }
  // The iterator yields only what lies beneath the root, so the root is handled separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::windows(const std::string& name) const {
  auto w = platform::toWindowsPath(name.empty() ? path_ : file(name));
  return w ? *w : std::string();
}

ScopedTmpdir::ScopedTmpdir(const std::string& folder) {
  const char* old = std::getenv("TMPDIR");
  // Remembering whether the variable existed keeps unset apart from set but empty when restoring.
  had_ = old != nullptr;
  if (had_) old_ = old;
  ::setenv("TMPDIR", folder.c_str(), 1);
}

ScopedTmpdir::~ScopedTmpdir() {
  if (had_) {
    ::setenv("TMPDIR", old_.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  // A null value removes the variable for the scope's lifetime.
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace vek::test
