// See standard_output.h.
#include "cli/io/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vek::cli {
namespace {

bool gClosed = false;

}  // namespace

void holdClosedStandardOutput() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  gClosed = true;
  // Read-only: every write to it fails (EBADF) instead of landing anywhere.
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
}

bool standardOutputClosed() { return gClosed; }

}  // namespace vek::cli
