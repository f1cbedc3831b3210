// The engine host's Init and Deinit, and the table of file numbers.
#include "host/mp3_class.h"

#include <exception>
#include <mutex>
#include <set>

#include "host/host_error.h"
#include "platform/code_page.h"

namespace vek::host {
namespace {

// The file numbers held by live engine hosts of this module, across all
// threads of the process.
class FileNumbers {
 public:
  int32_t take() {
    std::lock_guard lock(mutex_);
    int32_t n = 1;
    while (held_.count(n) != 0) ++n;
    held_.insert(n);
    return n;
  }
  void release(int32_t n) {
    std::lock_guard lock(mutex_);
    held_.erase(n);
  }

 private:
  std::mutex mutex_;
  std::set<int32_t> held_;
};

FileNumbers& fileNumbers() {
  static FileNumbers numbers;
  return numbers;
}

}  // namespace

std::string engineFileStem(const std::string& rootName) {
  std::string stem = rootName + "_instance-";
  if (rootName == "vek") stem.insert(0, "encode_ocx_");
  return stem;
}

MP3Class::MP3Class(HostEnvironment env) : DeploymentHost(std::move(env)) {}

MP3Class::~MP3Class() {
  if (Loaded) return;  // see the file comment: the module and its number stay
  for (platform::ModuleHandle handle : opened_) platform::FreeLibrary(handle);
  releaseNumber();
}

void MP3Class::releaseNumber() noexcept {
  if (fileNumber_ != 0) fileNumbers().release(fileNumber_);
  fileNumber_ = 0;
}

void MP3Class::Init(bool fOrceinit) {
  if (!fOrceinit && Loaded) return;
  // Counting comes before anything that can fail, so a host counts itself
  // once, on its first full run, even when that run fails.
  if (Counted == 0) {
    addToInstanceCount(1);
    Counted = 1;
    fileNumber_ = fileNumbers().take();
  }
  try {
    const std::string stem = engineFileStem(env_.rootName);
    const std::string folder = deploymentFolder();
    const std::string path = folder + stem + std::to_string(fileNumber_) + ".dll";
    setDeployFolder(folder);
    LibraryPath = path;
    platform::LibraryFile file = placeFile(folder, path, kEngineResource);

    // The file that was checked, through its descriptor: never whatever the
    // name means by now.
    LibraryHandle = platform::LoadLibraryFile(std::move(file));
    if (LibraryHandle == nullptr) throw HostError::loading(env_.supportAddress);
    opened_.push_back(LibraryHandle);
    EntryPoint = platform::GetProcAddress(LibraryHandle, "interface1");
    if (EntryPoint == nullptr) throw HostError::locating(env_.supportAddress);
    Loaded = true;
  } catch (const HostError&) {
    throw;
  } catch (const std::exception&) {
    throw HostError::unexpected(env_.supportAddress);
  }
}

void MP3Class::Deinit() noexcept {
  if (!Loaded) return;
  Loaded = false;
  Counted = 0;
  addToInstanceCount(-1);
  LibraryHandle = nullptr;
  EntryPoint = nullptr;
  for (platform::ModuleHandle handle : opened_) platform::FreeLibrary(handle);
  opened_.clear();
  // Only now may another host take the number and load the file again.
  releaseNumber();
}

}  // namespace vek::host
