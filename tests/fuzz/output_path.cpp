// Fuzz target: the encode job's output side, SplitOutputPath and then
// PrepareFolder, on any output path shorter than the job's limit.
//
// The file system is real but private: drives C: and Z: and the network
// root are mapped into a temporary folder (VEK_DRIVE_C, VEK_DRIVE_Z,
// VEK_UNC_ROOT with one share \\server\share), no other drive exists, and the
// mapping lets no path climb out of its drive; the folder is emptied after
// every input and removed at exit.
//
// The split must give back the path in two parts at its last backslash; a
// folder with a forbidden character must fail before anything is created; a
// folder that is prepared must exist as a folder; and no probe file may be
// left behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/destination_folder.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Drives {
  std::string root;
  Drives() {
    root = vek::fuzz::makeScratchFolder("vek-fuzz-path");
    reset();
    ::setenv("VEK_DRIVE_C", (root + "/c").c_str(), 1);
    ::setenv("VEK_DRIVE_Z", (root + "/z").c_str(), 1);
    ::setenv("VEK_UNC_ROOT", (root + "/unc").c_str(), 1);
  }
  ~Drives() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void reset() {
    for (const char* folder : {"c", "z", "unc"}) fs::remove_all(root + "/" + folder);
    fs::create_directories(root + "/c");
    fs::create_directories(root + "/z");
    fs::create_directories(root + "/unc/server/share");
  }
  bool untouched() const {
    return fs::is_empty(root + "/c") && fs::is_empty(root + "/z") && fs::is_empty(root + "/unc/server/share");
  }
  bool probeLeft() const {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // A probe is a file; a folder of that name is one the path asked for.
      const std::string name = entry.path().filename();
      if (entry.is_regular_file() && name.rfind("vek", 0) == 0 && name.ends_with(".tmp")) return true;
    }
    return false;
  }
};

bool hasForbidden(std::string_view folder) {
  size_t colons = 0;
  for (char c : folder) {
    if (c == ':') ++colons;
    if (std::string_view("/*?<>\"|").find(c) != std::string_view::npos) return true;
  }
  return colons > 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Drives drives;
  const std::string path(reinterpret_cast<const char*>(data), size);

  const vek::engine::OutputPathParts parts = vek::engine::SplitOutputPath(path);
  const size_t slash = path.rfind('\\');
  if (parts.folder + parts.fileName != path || parts.fileName.find('\\') != std::string::npos ||
      (slash == std::string::npos) != parts.folder.empty()) {
    std::abort();
  }
  // The job refuses longer paths before it splits them, and ends with 110
  // when the file name is empty.
  if (size >= vek::engine::kMaxOutputPath || parts.fileName.empty()) return 0;

  const int32_t prepared = vek::engine::PrepareFolder(parts.folder);
  if (hasForbidden(parts.folder) && (prepared == 0 || !drives.untouched())) std::abort();
  if (prepared == 0) {
    std::string folder = parts.folder;
    if (folder.size() != 3 && folder.back() == '\\') folder.pop_back();
    if (!vek::engine::isDirectoryPath(folder)) std::abort();
  }
  if (drives.probeLeft()) std::abort();
  if (!drives.untouched()) drives.reset();
  return 0;
}
