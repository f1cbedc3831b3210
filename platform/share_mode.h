// Windows share modes, as far as this system relies on them, on POSIX
// open-file-description locks (F_OFD_SETLK) on lock files of this user.
//
// On Windows a file open for writing cannot be opened for writing again, nor
// replaced, until its writer closes it. Here every open for writing takes an
// exclusive lock over the writer range of the file's lock file, and every
// replace takes the same lock for the file it replaces before it builds the
// new content and holds it until the rename is done. Readers take no lock:
// they share with readers and writers alike, as an open with FILE_SHARE_READ
// | FILE_SHARE_WRITE does. A conflicting open or replace fails at once with
// EBUSY; nothing waits.
//
// The locks are not taken on the file itself, where anyone who may read it
// could take one and block its owner, but on a lock file named after the
// file's device, inode and birth time (`<dev>-<ino>-<btime>` in hex, the
// birth time where the file system keeps one, so that a new file given the
// inode number of one just deleted does not share its lock file; mode 0600)
// in this user's
// private lock folder (lock_folder.h). So they bind this user's own programs
// that take them (every module of this system and every copy of vek run by
// the user) and nobody else: another user can neither block the user's
// writes nor be blocked by them, and a program that writes the file without
// asking is not stopped either. Without a usable lock folder files are used
// unlocked.
//
// Lock files do not pile up: every holder of a lock file also holds a shared
// lock on its presence byte (past the session byte); whoever lets go of a
// lock, or is refused one, and can then take that byte exclusively is the
// only one left and removes the file. A locker checks, once it holds the
// presence byte, that the name still names the lock file it opened, and
// starts again otherwise; so a removal that races a new locker never gives
// two holders. What two holders letting go at the same moment leave (each
// saw the other) is removed by the next locker of that file or the first
// locker of the next process.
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
  Locked,       // this object now holds the lock
  InUse,        // another open file description holds a conflicting lock
  Unsupported,  // no lock folder, or its file system keeps no locks: go on without one
};

// A lock held on a lock file; released when the object goes (or is moved
// over), the lock file removed when no other lock is held on it.
class HeldLock {
 public:
  HeldLock() = default;
  ~HeldLock() { release(); }
  HeldLock(HeldLock&& other) noexcept;
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool held() const { return fd_ >= 0; }
  void release();

 private:
  friend LockResult lockRangeOf(int fileFd, off_t start, off_t length, HeldLock& lock);
  int fd_ = -1;         // the lock file, open for reading and writing
  pid_t owner_ = 0;     // the process that took it: a forked child shares the lock, and never removes the file
  std::string folder_;  // the lock folder it lies in
  std::string name_;    // its name there
};

// The writer range [0, kSessionByte) for the file that `fd` is open on.
LockResult lockWriterRange(int fd, HeldLock& lock);

// The session byte for the file that `fd` is open on.
LockResult lockSessionByte(int fd, HeldLock& lock);

// True when some open file description other than ours holds a writer lock
// for the file at a POSIX path (following symlinks); false when none does or
// the file cannot be looked at. For messages: the answer may be stale at once.
bool writerHoldsFile(const std::string& posixPath);

// The path of this user's lock file for the file at a POSIX path (symlinks
// followed), whether it exists or not; empty without a lock folder.
std::string lockFilePath(const std::string& posixPath);

// The session lock of the file at a POSIX path (symlinks followed), taken
// for a descriptor of its own opened for reading and writing (which also
// keeps the file's inode, and so its lock file's name, from being reused);
// released when the object goes. A name replaced between the open and the
// lock is opened again.
class SessionLock {
 public:
  SessionLock() = default;
  ~SessionLock() { release(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Locked when this object now holds it; InUse when another does;
  // Unsupported when the file cannot be opened for writing or there is no
  // lock to take, and nothing is held.
  LockResult acquire(const std::string& posixPath);
  void release();

 private:
  int fd_ = -1;
  HeldLock lock_;
};

// True when the file at a POSIX path is the very file that `fd` is open on:
// the test, after taking a lock, that the name was not replaced meanwhile.
bool nameStillNames(const std::string& posixPath, int fd);

}  // namespace vek::platform
