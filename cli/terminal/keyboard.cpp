// See keyboard.h.
#include "cli/terminal/keyboard.h"

#include <glib-unix.h>
#include <glib.h>

#include <unistd.h>
#include <cerrno>

#include "cli/io/stop_signals.h"

namespace vek::cli {

KeyAction keyAction(char key) {
  switch (key) {
    case ' ': return KeyAction::TogglePause;
    case 'q':
    case 'Q':
    case 0x03:  // Ctrl-C, should the terminal hand it over as a key
      return KeyAction::Cancel;
    default: return KeyAction::None;
  }
}

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd) || tcgetpgrp(fd) != getpgrp()) return;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  termios raw = t;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  saved_ = t;
}

RawTerminal::~RawTerminal() {
  if (saved_) tcsetattr(fd_, TCSANOW, &*saved_);
}

ControlKeys::ControlKeys(int keyFd, std::function<void(KeyAction)> onAction) : onAction_(std::move(onAction)) {
  if (keyFd >= 0) {
    keySource_ = g_unix_fd_add(keyFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               reinterpret_cast<GUnixFDSourceFunc>(&ControlKeys::onKeys), this);
  }
  // A stop that came before the watch began (while the input was being
  // prepared, say) is seen on the first turn of the loop.
  if (stopDescriptor() >= 0) {
    stopSource_ =
        g_unix_fd_add(stopDescriptor(), G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&ControlKeys::onStop), this);
  }
}

ControlKeys::~ControlKeys() {
  if (keySource_ != 0) g_source_remove(keySource_);
  if (stopSource_ != 0) g_source_remove(stopSource_);
}

int ControlKeys::onKeys(int fd, unsigned condition, void* data) {
  auto* self = static_cast<ControlKeys*>(data);
  char keys[64];
  ssize_t n = (condition & G_IO_IN) ? read(fd, keys, sizeof keys) : 0;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    // End of input or an error: nothing more will come, stop watching.
    self->keySource_ = 0;
    return G_SOURCE_REMOVE;
  }
  for (ssize_t i = 0; i < n; ++i) {
    KeyAction action = keyAction(keys[i]);
    if (action != KeyAction::None) self->onAction_(action);
  }
  return G_SOURCE_CONTINUE;
}

int ControlKeys::onStop(int, unsigned, void* data) {
  auto* self = static_cast<ControlKeys*>(data);
  // The descriptor stays readable: one cancel is all a stop asks for.
  self->stopSource_ = 0;
  self->onAction_(KeyAction::Cancel);
  return G_SOURCE_REMOVE;
}

}  // namespace vek::cli
