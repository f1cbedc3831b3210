// Helpers of the Windows tests: a private folder, whole files, and the
// second process (other_process.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vek::wintest {

// The folder of the running test program, ending in '\'.
std::string programFolder();

// A new empty folder under the user's temporary folder, removed with what it holds.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }  // ends in '\'
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Runs vek_other_process with the arguments and gives its exit code.
DWORD otherProcess(const std::string& arguments);

// vek_other_process hold: a second process that keeps the library at `path`
// loaded from the constructor (which returns once it is loaded) until the
// destructor.
class LibraryHolder {
 public:
  explicit LibraryHolder(const std::string& path);
  ~LibraryHolder();
  LibraryHolder(const LibraryHolder&) = delete;
  LibraryHolder& operator=(const LibraryHolder&) = delete;

 private:
  HANDLE ready_ = nullptr;
  HANDLE done_ = nullptr;
  PROCESS_INFORMATION process_{};
};

}  // namespace vek::wintest
