// Share modes across two processes: a child holds the first open of a file,
// this process tries the second open or a replace, and the table says which
// are allowed. A refused one must fail at once and leave the file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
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
// let go.
class Holder {
 public:
  // Returns only after the child has reported on its open, so no second open can run ahead of the
  // first. If a pipe or the fork fails, `opened_` stays false: with no child, the read on `ready`
  // meets the end of the pipe.
  Holder(const std::string& windowsPath, File::Mode mode) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // Opened after the fork so that the file belongs to the child alone; a descriptor opened
      // earlier would be shared with this process. `f` stays open until the child exits.
      File f = File::open(windowsPath, mode);
      const char ok = f.isOpen() ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      // No byte is ever sent: the read ends when the parent closes its end of the pipe. That is
      // why the child closed its own copy of the write end first, as it would otherwise keep
      // itself waiting. `_exit` then skips the exit handlers inherited from the test program.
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
    // Must come before the wait, since the child exits only once this end is closed; the other
    // order would hang.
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

}  // namespace
}  // namespace vek::platform
