#include "platform/library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <link.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "platform/path_map.h"
#include "platform/sys_calls.h"

namespace vek::platform {
namespace {

// The references this code took on a module, and the descriptors of the
// files it was loaded from, closed with the last reference.
struct Module {
  int references = 0;
  std::vector<int> descriptors;
};

std::mutex& referencesMutex() {
  static std::mutex m;
  return m;
}

// Modules that are still referenced when this code goes away (the engine
// library never frees the encoder library it bound) stay loaded; their
// descriptors are closed with the table, as nothing here can free them any
// more. A later load does not trip over the names they leave (see
// unambiguousDescriptor).
struct ModuleTable {
  std::map<ModuleHandle, Module> modules;
  ~ModuleTable() {
    for (auto& [handle, module] : modules) {
      for (int fd : module.descriptors) ::close(fd);
    }
  }
};

std::map<ModuleHandle, Module>& modules() {
  static ModuleTable table;
  return table.modules;
}

ModuleHandle remember(ModuleHandle handle, int descriptor) {
  std::lock_guard lock(referencesMutex());
  Module& module = modules()[handle];
  ++module.references;
  if (descriptor >= 0) module.descriptors.push_back(descriptor);
  return handle;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The device and inode of the file mapped at `address`, from /proc/self/maps.
bool mappedFileAt(uintptr_t address, dev_t& device, ino_t& inode) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0, node = 0;
    unsigned major = 0, minor = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %x:%x %lu", &start, &end, &major, &minor, &node) != 5) continue;
    if (address < start || address >= end) continue;
    device = makedev(major, minor);
    inode = node;
    return true;
  }
  return false;
}

// Where the module's dynamic section lies. The loader fills its link maps
// under a lock of its own that ThreadSanitizer cannot see; the handle came
// from dlopen, which took that lock after the map was complete.
__attribute__((no_sanitize("thread"))) uintptr_t dynamicSectionOf(const struct link_map* map) {
  return reinterpret_cast<uintptr_t>(map->l_ld);
}

// Whether `module` was mapped from the file open at `fd`: its dynamic section
// lies in a mapping of that file.
bool isModuleOf(void* module, int fd) {
  struct link_map* map = nullptr;
  struct stat st {};
  dev_t device = 0;
  ino_t inode = 0;
  return ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && ::fstat(fd, &st) == 0 &&
         mappedFileAt(dynamicSectionOf(map), device, inode) && device == st.st_dev && inode == st.st_ino;
}

// The loader knows a module by every name it was opened under and looks for a
// name before it looks at the file: a module that another part of the process
// still holds keeps answering to /proc/self/fd/N after this code closed N, and
// N may now be another file. Moves `fd` to a number whose name means nothing
// else (or means this very file); -1 when none is found.
int unambiguousDescriptor(int fd) {
  for (int attempt = 0; attempt < 64 && fd >= 0; ++attempt) {
    void* known = ::dlopen(descriptorPath(fd).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (known == nullptr) return fd;
    const bool same = isModuleOf(known, fd);
    ::dlclose(known);
    if (same) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    sys().close(fd);
    fd = moved;
  }
  if (fd >= 0) sys().close(fd);
  return -1;
}

LibraryFault faultOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return LibraryFault::NotRegular;
  if (st.st_uid != ::geteuid()) return LibraryFault::OtherOwner;
  if ((st.st_mode & 022) != 0) return LibraryFault::WritableByOthers;
  if (st.st_nlink != 1) return LibraryFault::ExtraLinks;
  return LibraryFault::None;
}

}  // namespace

LibraryFile::~LibraryFile() {
  if (fd_ >= 0) sys().close(fd_);
}

LibraryFile::LibraryFile(LibraryFile&& other) noexcept : fd_(other.fd_), fault_(other.fault_) {
  other.fd_ = -1;
  other.fault_ = LibraryFault::Missing;
}

LibraryFile& LibraryFile::operator=(LibraryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys().close(fd_);
    fd_ = other.fd_;
    fault_ = other.fault_;
    other.fd_ = -1;
    other.fault_ = LibraryFault::Missing;
  }
  return *this;
}

LibraryFile LibraryFile::open(std::string_view windowsPathAnsi) {
  LibraryFile file;
  auto posix = toPosixPath(windowsPathAnsi);
  if (!posix) {
    errno = ENOENT;
    return file;
  }
  file.fd_ = sys().open(posix->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (file.fd_ < 0) {
    // O_NOFOLLOW refuses a final symlink with ELOOP.
    file.fault_ = errno == ENOENT  ? LibraryFault::Missing
                  : errno == ELOOP ? LibraryFault::NotRegular
                                   : LibraryFault::Unopenable;
    return file;
  }
  struct stat st {};
  file.fault_ = ::fstat(file.fd_, &st) != 0 ? LibraryFault::Unopenable : faultOf(st);
  return file;
}

std::optional<std::vector<uint8_t>> LibraryFile::readAll() const {
  if (fd_ < 0 || sys().lseek(fd_, 0, SEEK_SET) != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = sys().read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

ModuleHandle LoadLibraryA(std::string_view windowsPathAnsi) {
  auto posix = toPosixPath(windowsPathAnsi);
  if (!posix) return nullptr;
  ModuleHandle handle = ::dlopen(posix->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return remember(handle, -1);
}

ModuleHandle LoadLibraryFile(LibraryFile&& file) {
  LibraryFile taken = std::move(file);
  if (!taken.acceptable()) return nullptr;
  const int fd = unambiguousDescriptor(taken.fd_);
  taken.fd_ = -1;
  if (fd < 0) return nullptr;
  ModuleHandle handle = ::dlopen(descriptorPath(fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    sys().close(fd);
    return nullptr;
  }
  return remember(handle, fd);
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return ::dlsym(module, name);
}

bool FreeLibrary(ModuleHandle module) {
  std::vector<int> descriptors;
  {
    std::lock_guard lock(referencesMutex());
    auto it = modules().find(module);
    if (it == modules().end()) return false;
    if (--it->second.references == 0) {
      descriptors = std::move(it->second.descriptors);
      modules().erase(it);
    }
  }
  const bool closed = ::dlclose(module) == 0;
  for (int fd : descriptors) sys().close(fd);
  return closed;
}

int libraryReferences(ModuleHandle module) {
  std::lock_guard lock(referencesMutex());
  auto it = modules().find(module);
  return it == modules().end() ? 0 : it->second.references;
}

}  // namespace vek::platform
