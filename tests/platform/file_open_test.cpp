// Opening what is not a regular file: a FIFO is refused at once by every
// mode that opens an existing file, never waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using namespace std::chrono_literals;

TEST(FileOpen, AFifoIsRefusedAtOnceWhereAnExistingFileIsOpened) {
  test::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (File::Mode mode : {File::Mode::Read, File::Mode::ReadWriteExisting, File::Mode::AppendExisting}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto opened = std::async(std::launch::async, [&] {
      File f = File::openPosix(fifo, mode);
      return std::pair{f.isOpen(), errno};
    });
    if (opened.wait_for(5s) != std::future_status::ready) {
      // Let the waiting open end, then fail.
      const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      opened.wait();
      ::close(writer);
      ADD_FAILURE() << "the open waited for the other end of the FIFO";
      continue;
    }
    const auto [isOpen, error] = opened.get();
    EXPECT_FALSE(isOpen);
    EXPECT_TRUE(error == EINVAL || error == ENXIO) << error;  // ENXIO: a write-only open finds no reader
  }
  // A regular file still opens in every mode, and reads as a blocking file.
  const std::string plain = dir.file("plain");
  ASSERT_TRUE(File::openPosix(plain, File::Mode::CreateNew).isOpen());
  File f = File::openPosix(plain, File::Mode::ReadWriteExisting);
  ASSERT_TRUE(f.isOpen());
  EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
}  // namespace vek::platform
