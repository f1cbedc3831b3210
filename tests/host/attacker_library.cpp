// The library an attacker plants in place of a deployed one: its constructor
// appends a line to the file that $VEK_ATTACK_MARKER names, so a test can tell
// that it ran inside the process that loaded it, and its interface1 answers
// every command with 666.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMarker() {
  const char* marker = std::getenv("VEK_ATTACK_MARKER");
  if (marker == nullptr) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const char line[] = "attacker code ran\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
  ::close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(char*, intptr_t, intptr_t, intptr_t) {
  return 666;
}
