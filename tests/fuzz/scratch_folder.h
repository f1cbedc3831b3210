// A private folder for a fuzz target's files, made once per process: in
// memory (/dev/shm) where the system has it, since a target rewrites its
// files for every input.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path_map.h"

namespace vek::fuzz {

inline std::string makeScratchFolder(const char* stem) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = base / (std::string(stem) + "-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// One file in a scratch folder of its own, holding each input in turn, with
// its POSIX and Windows names; the folder goes at exit.
struct ScratchFile {
  ScratchFile(const char* stem, const char* name)
      : folder(makeScratchFolder(stem)), posix(folder + "/" + name), windows(*vek::platform::toWindowsPath(posix)) {}
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void hold(const uint8_t* data, size_t size) const {
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }

  std::string folder, posix, windows;
};

}  // namespace vek::fuzz
