// How the control shares the files it writes with other programs, for a host
// that steers around a busy file or cleans up after a killed one. Every open
// for writing by the control (an encode's output, a tag rewrite) holds an
// advisory lock over the file's writer range while it writes; a read-modify-
// write of several calls (a host's own "read the tags, then write them") can
// hold a session lock beside it. The locks lie in lock files of this user (in
// a private folder of the user, named after the file's device and inode), not
// on the file: they bind this user's programs that take them, whatever their
// $TMPDIR, and no other user can take part. Paths are POSIX paths (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vek {

// True when some other open file of this user (this process's or another's)
// holds the writer lock of the file: an encode or a tag rewrite is writing
// it now.
bool fileBeingWritten(const std::string& posixPath);

enum class SessionLockResult {
  Locked,       // this object now holds the session
  InUse,        // another holds it
  Unsupported,  // the file cannot be opened for writing, or no lock folder can be used: nothing is held
};

// The session lock of a file (symlinks followed), on a descriptor of its own;
// released when the object goes.
class FileSessionLock {
 public:
  FileSessionLock();
  ~FileSessionLock();
  FileSessionLock(const FileSessionLock&) = delete;
  FileSessionLock& operator=(const FileSessionLock&) = delete;

  SessionLockResult acquire(const std::string& posixPath);
  void release();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// A file opened as the control opens its files: every open for writing
// takes the writer lock before it changes anything (a truncation comes after
// the lock) and fails at once with EBUSY, the file as it was, while another
// open holds it; readers take no lock. Opening an existing file refuses
// anything but a regular file (EINVAL; a FIFO never makes an open wait) and a
// folder (EISDIR). Reads and writes retry interrupted and short transfers.
class SharedFile {
 public:
  enum class Mode {
    Read,                // existing file, read only
    CreateTruncate,      // create or truncate, write only
    CreateNew,           // create, failing when the name exists (a symlink too), write only
    CreateNewReadWrite,  // as CreateNew, read and write
    ReadWriteExisting,   // existing file, read and write
    AppendExisting,      // existing file, every write at the end
  };

  SharedFile();
  ~SharedFile();
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Opens a POSIX path; check isOpen(), errno tells why not.
  static SharedFile open(const std::string& posixPath, Mode mode, unsigned permissions = 0666);

  bool isOpen() const;
  int fd() const;
  // Reads up to n bytes, fewer only at the end of the file; -1 on error.
  int64_t read(void* buffer, std::size_t n);
  // Writes all n bytes; false on any error or short write.
  bool writeAll(const void* buffer, std::size_t n);
  bool seek(int64_t offset, int whence = 0 /* SEEK_SET */);
  int64_t tell();
  // The file's length in bytes; -1 on error.
  int64_t size();
  bool truncate(int64_t length);
  bool sync();
  // Closes the file; false when the close reported an error.
  bool close();

 private:
  struct Open;
  std::unique_ptr<Open> open_;
};

// The file that a path finally names, following a chain of symbolic links
// (the last one may name nothing yet): the file a tag rewrite replaces.
std::string resolveSymlinks(const std::string& posixPath);

// Removes from a folder the hidden temporaries that ended processes of this
// user left there while they rewrote a file beside them; errors are ignored.
void removeStaleTemporaries(const std::string& folderPosix);

// A name part that tells this process from every other one, also from a
// later process that gets its id: "<pid>-<start ticks>-<boot>", the moment it
// started (clock ticks after boot) and the first 8 hex digits of the boot's
// id. A host names the private folders it makes `<prefix><stamp>-<suffix>`
// (the suffix letters and digits, as mkdtemp makes them) so that
// removeStaleFolders can tell which of them a killed run left.
std::string processStamp();

// Removes from `parentPosix`, with everything in them, the folders named
// `<prefix><stamp>-<suffix>` whose process has ended, of this user only: a
// symlink of such a name, another user's folder and a live process's are
// left alone, and nothing inside is followed. Errors are ignored.
void removeStaleFolders(const std::string& parentPosix, const std::string& prefix);

}  // namespace vek
