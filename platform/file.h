// An open file with the Win32 meanings of "open for reading", "create or
// truncate", "existing file for reading and writing" and "open for appending".
//
// Every system call goes through sys_calls.h. Reads and writes retry EINTR and
// short counts; writeAll() reports a short write as a failure; close() returns
// its error; the destructor closes and never throws. A folder is not a file:
// opening one fails with EISDIR, as CreateFile does. Opening an existing file
// (read, read-write, append) refuses anything but a regular file with EINVAL
// at once: a FIFO never makes an open wait.
//
// Share modes (share_mode.h): every open for writing takes the writer lock
// before it changes anything (a truncation comes after the lock), and fails
// with EBUSY, the file as it was, while another open holds it. Readers take
// no lock. The lock file's descriptor is kept with the file and let go
// right after the file is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/share_mode.h"

namespace vek::platform {

class File {
 public:
  enum class Mode {
    Read,                // existing file, read only
    CreateTruncate,      // create or truncate, write only
    CreateNew,           // create, failing when the name exists (a symlink too), write only
    CreateNewReadWrite,  // as CreateNew, read and write: a temporary used through its descriptor
    ReadWriteExisting,   // existing file, read and write
    AppendExisting,      // existing file, every write at the end
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a Windows path (ANSI, path_map.h). Check isOpen(); errno tells why not.
  static File open(std::string_view windowsPathAnsi, Mode mode);
  // Opens a POSIX path (UTF-8) directly.
  static File openPosix(const std::string& posixPath, Mode mode, unsigned permissions = 0666);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads up to n bytes, fewer only at the end of the file; -1 on error.
  int64_t read(void* buffer, size_t n);
  // Writes all n bytes; false on any error or short write.
  bool writeAll(const void* buffer, size_t n);
  bool seek(int64_t offset, int whence = 0 /* SEEK_SET */);
  int64_t tell();
  // The file's length in bytes; -1 on error.
  int64_t size();
  bool truncate(int64_t length);
  bool sync();
  // Reports what a close would report, keeping the file open: a network file
  // system may give a failed write only then. Closes a duplicate descriptor.
  bool closeCheck();
  // Closes the file; false when the close reported an error.
  bool close();

 private:
  File(int fd, HeldLock lock) : fd_(fd), lock_(std::move(lock)) {}
  int fd_ = -1;
  HeldLock lock_;  // the writer lock, for a file open for writing
};

// The length of the file at a Windows path, or -1 when it cannot be opened.
int64_t fileLength(std::string_view windowsPathAnsi);

}  // namespace vek::platform
