// Share modes across two processes: a child holds the first open of a file,
// this process tries the second open or a replace, and the table says which
// are allowed. A refused one must fail at once and leave the file as it was.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/lock_folder.h"
#include "platform/share_mode.h"
#include "platform/win32_types.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::Bytes;
using test::TempDir;

// What this process tries while the child holds the file: four ways to open it, then two ways to
// put the file `new` in its place.
enum class Second { Read, CreateTruncate, ReadWrite, Append, CopyOver, MoveOver };

const char* nameOf(File::Mode m) {
  switch (m) {
    case File::Mode::Read: return "read";
    case File::Mode::CreateTruncate: return "create/truncate";
    case File::Mode::ReadWriteExisting: return "read+write";
    case File::Mode::AppendExisting: return "append";
    default: return "?";
  }
}

// There is no default case, so a compiler can warn when an enumerator is added without a name.
const char* nameOf(Second s) {
  switch (s) {
    case Second::Read: return "read";
    case Second::CreateTruncate: return "create/truncate";
    case Second::ReadWrite: return "read+write";
    case Second::Append: return "append";
    case Second::CopyOver: return "CopyFileA over it";
    case Second::MoveOver: return "MoveFileExA over it";
  }
  return "?";
}

// A child process that opens the file in `mode` and holds it until told to
// let go; with a `tmpdir`, the child runs with that $TMPDIR.
class Holder {
 public:
  Holder(const std::string& windowsPath, File::Mode mode, const char* tmpdir = nullptr) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      if (tmpdir != nullptr) ::setenv("TMPDIR", tmpdir, 1);
      File f = File::open(windowsPath, mode);
      const char ok = f.isOpen() ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char ok = 'n';
    opened_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~Holder() {
    if (releaseFd_ >= 0) ::close(releaseFd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool opened_ = false;
};

// The opened `File` objects are temporaries, closed before the function returns, so only the
// success of the attempt is left, with `errno` for the caller to read.
bool trySecond(Second s, TempDir& dir) {
  const std::string target = dir.windows("f");
  switch (s) {
    case Second::Read: return File::open(target, File::Mode::Read).isOpen();
    case Second::CreateTruncate: return File::open(target, File::Mode::CreateTruncate).isOpen();
    case Second::ReadWrite: return File::open(target, File::Mode::ReadWriteExisting).isOpen();
    case Second::Append: return File::open(target, File::Mode::AppendExisting).isOpen();
    case Second::CopyOver: return CopyFileA(dir.windows("new"), target, false);
    case Second::MoveOver: return MoveFileExA(dir.windows("new"), target, MOVEFILE_REPLACE_EXISTING);
  }
  return false;
}

TEST(ShareModes, TableOfFirstOpenAndSecondOpenOrReplaceAcrossTwoProcesses) {
  const std::vector<File::Mode> firsts = {File::Mode::Read, File::Mode::CreateTruncate, File::Mode::ReadWriteExisting,
                                          File::Mode::AppendExisting};
  const std::vector<Second> seconds = {Second::Read,   Second::CreateTruncate, Second::ReadWrite,
                                       Second::Append, Second::CopyOver,       Second::MoveOver};
  const Bytes old = test::bytesOf("the old content of the file");
  std::string table;
  for (File::Mode first : firsts) {
    for (Second second : seconds) {
      // Every one of the 4 x 6 pairs starts from fresh files, because an allowed truncate, copy or
      // move changes them.
      TempDir dir;
      test::writeFile(dir.file("f"), old);
      test::writeFile(dir.file("new"), test::bytesOf("new"));
      // Declared after `dir` and so destroyed before it: the child has let go and exited before
      // the folder goes away.
      Holder holder(dir.windows("f"), first);
      ASSERT_TRUE(holder.opened()) << nameOf(first);
      const Bytes held = test::readFile(dir.file("f"));  // a first create/truncate emptied it
      // A writer denies every other writer and every replace; readers share
      // with everyone.
      const bool expected = first == File::Mode::Read || second == Second::Read;
      // By the rule above, a first reader allows all 6 attempts and each of the 3 writing modes
      // allows only the read, which makes 9 allowed and 15 refused.
      const bool allowed = trySecond(second, dir);
      // Saved at once, because building the table row or a failed check could overwrite it. It is
      // looked at only after a refusal.
      const int err = errno;
      table += std::string(nameOf(first)) + " | " + nameOf(second) + " | " + (allowed ? "allowed" : "refused") + "\n";
      EXPECT_EQ(allowed, expected) << nameOf(first) << " then " << nameOf(second);
      if (!allowed) {
        EXPECT_EQ(err, EBUSY) << nameOf(first) << " then " << nameOf(second);
        // A refused truncate or copy must not have emptied or overwritten the file before finding
        // it busy.
        EXPECT_EQ(test::readFile(dir.file("f")), held) << nameOf(first) << " then " << nameOf(second);
      }
    }
  }
  std::printf("first open (other process) | second open or replace | result\n%s", table.c_str());
}

// Programs of one user lock in one folder whatever their temporary folder.
TEST(ShareModes, WritersWithDifferentTemporaryFoldersExcludeEachOther) {
  TempDir dir, tmpA, tmpB;
  test::writeFile(dir.file("f"), test::bytesOf("content"));
  test::ScopedEnv tmp("TMPDIR", tmpB.path().c_str());
  Holder holder(dir.windows("f"), File::Mode::ReadWriteExisting, tmpA.path().c_str());
  ASSERT_TRUE(holder.opened());
  EXPECT_FALSE(File::open(dir.windows("f"), File::Mode::AppendExisting).isOpen());
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(writerHoldsFile(dir.file("f")));
}

// A child forked while a writer holds a file shares the writer's lock; its
// letting go of its copy must neither release nor remove the parent's.
TEST(ShareModes, AForkedChildLettingGoOfItsCopyKeepsTheParentsLock) {
  TempDir dir;
  test::writeFile(dir.file("f"), test::bytesOf("content"));
  File writer = File::open(dir.windows("f"), File::Mode::ReadWriteExisting);
  ASSERT_TRUE(writer.isOpen());
  const pid_t pid = ::fork();
  if (pid == 0) {
    writer.close();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(std::filesystem::exists(lockFilePath(dir.file("f"))));
  EXPECT_FALSE(File::open(dir.windows("f"), File::Mode::AppendExisting).isOpen());
  EXPECT_EQ(errno, EBUSY);
}

// A child process of user `uid` that takes every lock it can get on `path`
// (a read lock over the whole file through a read-only descriptor, and a
// lock on anything in the owner's lock folder it can open) and holds them
// until told to let go.
class ForeignLocker {
 public:
  ForeignLocker(uid_t uid, const std::string& path, const std::string& lockFile) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        ::_exit(1);
      }
      char locked = 0;
      for (const std::string& p : {path, lockFile}) {
        for (int flags : {O_RDONLY, O_RDWR}) {
          const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
          if (fd < 0) continue;
          struct flock lock {};
          lock.l_type = flags == O_RDONLY ? F_RDLCK : F_WRLCK;
          lock.l_whence = SEEK_SET;
          if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) ++locked;
        }
      }
      (void)!::write(ready[1], &locked, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    if (::read(ready[0], &locks_, 1) != 1) locks_ = -1;
    ::close(ready[0]);
  }
  ~ForeignLocker() {
    if (releaseFd_ >= 0) ::close(releaseFd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  int locks() const { return locks_; }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  char locks_ = -1;
};

// Another user who may read a file takes every lock it can on it: the
// owner's writers, replaces and sessions go on as if it held none.
TEST(ShareModes, AnotherUsersLocksBlockNoneOfTheOwnersWrites) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  test::writeFile(dir.file("f"), test::bytesOf("the old content"));
  test::writeFile(dir.file("new"), test::bytesOf("new"));
  ASSERT_EQ(::chmod(dir.file("f").c_str(), 0644), 0);
  // The lock file exists while the owner writes: the attacker tries it then.
  File first = File::open(dir.windows("f"), File::Mode::ReadWriteExisting);
  ASSERT_TRUE(first.isOpen());
  const std::string lockFile = lockFilePath(dir.file("f"));
  ForeignLocker attacker(1002, dir.file("f"), lockFile);
  first.close();
  ASSERT_GE(attacker.locks(), 1) << "the attacker could not even read the file";
  EXPECT_FALSE(writerHoldsFile(dir.file("f")));
  for (File::Mode mode : {File::Mode::ReadWriteExisting, File::Mode::AppendExisting, File::Mode::CreateTruncate}) {
    File f = File::open(dir.windows("f"), mode);
    EXPECT_TRUE(f.isOpen()) << nameOf(mode) << ": errno " << errno;
  }
  SessionLock session;
  EXPECT_EQ(session.acquire(dir.file("f")), LockResult::Locked);
  session.release();
  EXPECT_TRUE(MoveFileExA(dir.windows("new"), dir.windows("f"), MOVEFILE_REPLACE_EXISTING)) << errno;
  EXPECT_EQ(test::readFile(dir.file("f")), test::bytesOf("new"));
}

// Many lockers of one file at once, writers and sessions mixed, each lock
// file removed by its last holder: never two writers or two sessions at
// once, and no lock file left when all are done.
TEST(ShareModes, ManyLockersOfOneFileNeverHoldItTogether) {
  TempDir dir;
  test::writeFile(dir.file("f"), test::bytesOf("content"));
  struct Shared {
    std::atomic<int> writers, sessions, overlaps, locked;
  };
  void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared{};
  constexpr int kProcesses = 6, kRounds = 1500;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int round = 0; round < kRounds; ++round) {
        const bool session = (round + p) % 3 == 0;
        std::atomic<int>& holders = session ? shared->sessions : shared->writers;
        SessionLock lock;
        File file;
        if (session) {
          if (lock.acquire(dir.file("f")) != LockResult::Locked) continue;
        } else {
          file = File::open(dir.windows("f"), File::Mode::ReadWriteExisting);
          if (!file.isOpen()) continue;
        }
        shared->locked.fetch_add(1);
        // Held a while, so that a second holder would be seen.
        bool overlap = holders.fetch_add(1) != 0;
        for (int i = 0; i < 20; ++i) {
          ::sched_yield();
          overlap = overlap || holders.load() != 1;
        }
        if (overlap) shared->overlaps.fetch_add(1);
        holders.fetch_sub(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::printf("%d locks taken, %d overlaps\n", shared->locked.load(), shared->overlaps.load());
  EXPECT_EQ(shared->overlaps.load(), 0);
  EXPECT_GT(shared->locked.load(), kProcesses);
  // Two releases at the very same moment can each see the other's lock and
  // both leave the file: the next lone holder removes it.
  File::open(dir.windows("f"), File::Mode::ReadWriteExisting).close();
  EXPECT_FALSE(std::filesystem::exists(lockFilePath(dir.file("f"))));
  ::munmap(memory, sizeof(Shared));
}

}  // namespace
}  // namespace vek::platform
