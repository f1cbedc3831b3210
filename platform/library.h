// Dynamic loading with Win32 meanings on dlopen.
//
// Libraries open with RTLD_NOW | RTLD_LOCAL, so two copies of one library
// under two file names are two modules with separate globals. This module
// counts the references it took on each handle: FreeLibrary drops one of them
// and reports failure once none is left, so "free until it fails" closes
// exactly as often as this code opened, and glibc never sees dlclose on a
// handle that is already released.
//
// A library from a deployment folder is loaded from the descriptor it was
// checked through (LibraryFile, LoadLibraryFile), as on Windows a loaded
// library file cannot be swapped: the file is opened without following a
// final symlink and checked with fstat, its bytes are read from that
// descriptor, and the loader maps that very file through /proc/self/fd/N
// (which needs /proc; without it nothing loads). The descriptor stays open
// until this code drops its last reference to the module. The loader knows a
// module by every name it was opened under, so a module that another part of
// the process still holds (the encoder library, bound by several engine
// copies) keeps answering to a descriptor name after its number was closed
// and reused: before loading, a name that still means another file is
// avoided by moving the descriptor to another number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vek::platform {

using ModuleHandle = void*;

// What keeps a file from being loaded as a library of a deployment folder.
enum class LibraryFault {
  None,
  Missing,           // no file by that name
  NotRegular,        // a symlink, folder or anything but a regular file
  OtherOwner,        // not this user's
  WritableByOthers,  // group or others may write it
  ExtraLinks,        // it has more than one name (another one may lie anywhere)
  Unopenable,        // it cannot be opened (errno tells why)
};

// A library file held open by the descriptor it was checked through.
class LibraryFile {
 public:
  LibraryFile() = default;
  ~LibraryFile();
  LibraryFile(LibraryFile&& other) noexcept;
  LibraryFile& operator=(LibraryFile&& other) noexcept;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;

  // Opens a Windows path (ANSI) O_RDONLY | O_NOFOLLOW | O_CLOEXEC (and
  // O_NONBLOCK, so a FIFO in its place cannot stall the open) and checks it
  // with fstat: a regular file of this user with one link that neither group
  // nor others may write. The descriptor is kept whatever the fault, except
  // when the open itself failed.
  static LibraryFile open(std::string_view windowsPathAnsi);

  LibraryFault fault() const { return fault_; }
  bool acceptable() const { return fault_ == LibraryFault::None; }
  int fd() const { return fd_; }

  // The whole file read through the descriptor from its start; nullopt when
  // it is not open or a read fails.
  std::optional<std::vector<uint8_t>> readAll() const;

 private:
  friend ModuleHandle LoadLibraryFile(LibraryFile&& file);
  int fd_ = -1;
  LibraryFault fault_ = LibraryFault::Missing;
};

// Loads the file that `file` holds, through its descriptor, and takes the
// descriptor over (the file is left closed). nullptr, and the descriptor
// closed, when the file is not acceptable or the loader refuses it. A file
// that is already loaded gives that module's handle, as LoadLibraryA does.
ModuleHandle LoadLibraryFile(LibraryFile&& file);

// nullptr on failure.
ModuleHandle LoadLibraryA(std::string_view windowsPathAnsi);
void* GetProcAddress(ModuleHandle module, const char* name);
// False, and nothing is closed, when this module holds no reference to it.
bool FreeLibrary(ModuleHandle module);

// The references this module holds on a handle (0 for an unknown one).
int libraryReferences(ModuleHandle module);

}  // namespace vek::platform
