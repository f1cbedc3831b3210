// A private folder for a fuzz target's files, made once per process: in
// memory (/dev/shm) where the system has it, since a target rewrites its
// files for every input.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vek::fuzz {

inline std::string makeScratchFolder(const char* stem) {
  std::error_code ec;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
  std::string pattern = base / (std::string(stem) + "-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace vek::fuzz
