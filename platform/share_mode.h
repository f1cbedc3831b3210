// Windows share modes, as far as this system relies on them, on POSIX
// open-file-description locks (F_OFD_SETLK).
//
// On Windows a file open for writing cannot be opened for writing again, nor
// replaced, until its writer closes it. Here every open for writing takes an
// exclusive lock over the file's writer range, and every replace takes the
// same lock on the file it replaces before it builds the new content and
// holds it until the rename is done. Readers take no lock: they share with
// readers and writers alike, as an open with FILE_SHARE_READ |
// FILE_SHARE_WRITE does. A conflicting open or replace fails at once with
// EBUSY; nothing waits.
//
// The locks are advisory: they bind the processes that take them (every
// module of this system and every copy of vek), not a program that writes
// the file without asking. A file system that keeps no locks (some network
// and FUSE mounts) is used unlocked, as before.
//
// Offsets from kSessionByte up are not part of the writer range: one byte
// there is the lock of a read-modify-write session that spans several
// writes (vek's `tag set`), so that the session's own writes, which lock the
// writer range on descriptors of their own, do not collide with it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vek::platform {

inline constexpr off_t kSessionByte = off_t{1} << 62;

enum class LockResult {
  Locked,       // this descriptor now holds the lock
  InUse,        // another open file description holds a conflicting lock
  Unsupported,  // the file system keeps no locks: go on without one
};

// The writer range [0, kSessionByte) of a descriptor open for writing.
LockResult lockWriterRange(int fd);

// The session byte of a descriptor open for writing.
LockResult lockSessionByte(int fd);

// True when some open file description other than ours holds a writer lock
// on the file at a POSIX path (following symlinks); false when none does or
// the file cannot be opened. For messages: the answer may be stale at once.
bool writerHoldsFile(const std::string& posixPath);

// The session lock of the file at a POSIX path (symlinks followed), on a
// descriptor of its own opened for reading and writing; released when the
// object goes. A name replaced between the open and the lock is opened again.
class SessionLock {
 public:
  SessionLock() = default;
  ~SessionLock() { release(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Locked when this object now holds it; InUse when another does;
  // Unsupported when the file cannot be opened for writing or keeps no locks,
  // and nothing is held.
  LockResult acquire(const std::string& posixPath);
  void release();

 private:
  int fd_ = -1;
};

// True when the file at a POSIX path is the very file that `fd` is open on:
// the test, after taking a lock, that the name was not replaced meanwhile.
bool nameStillNames(const std::string& posixPath, int fd);

}  // namespace vek::platform
