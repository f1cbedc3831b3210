// The test folders and environment of tests/support/temp_dir.h on Windows:
// a folder in the user's temporary folder, named in the Windows form; the
// environment changed through the C runtime, which passes it on to the
// process's own (GetTempPathA reads TMP from there).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

void setVariable(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

}  // namespace

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  if (::GetTempPathA(sizeof base, base) == 0) throw std::runtime_error("GetTempPathA failed");
  for (unsigned n = ::GetTickCount() ^ (::GetCurrentProcessId() << 16);; ++n) {
    const std::string candidate = std::string(base) + "vek-test-" + std::to_string(n);
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectoryA failed");
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ::SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::windows(const std::string& name) const { return name.empty() ? path_ : path_ + "\\" + name; }

ScopedTmpdir::ScopedTmpdir(const std::string& folder) {
  const char* old = std::getenv("TMP");
  had_ = old != nullptr;
  if (had_) old_ = old;
  setVariable("TMP", folder.c_str());
}

ScopedTmpdir::~ScopedTmpdir() { setVariable("TMP", had_ ? old_.c_str() : nullptr); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  setVariable(name, value);
}

ScopedEnv::~ScopedEnv() { setVariable(name_.c_str(), had_ ? old_.c_str() : nullptr); }

}  // namespace vek::test
