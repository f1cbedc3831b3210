// The keys and signals that steer a running encode, watched on the global
// default GLib main context (the one the program's GMainLoop runs):
// space pauses and resumes, q cancels; a stop (SIGINT, SIGTERM, SIGHUP:
// stop_signals.h) cancels, so that an interrupted encode still ends through
// the control and leaves a playable MP3.
#pragma once

#include <functional>
#include <optional>

#include <termios.h>

namespace vek::cli {

enum class KeyAction { None, TogglePause, Cancel };

// What a key typed on the terminal asks for.
KeyAction keyAction(char key);

// The terminal on `fd` in character mode without echo while the object
// lives: keys arrive one by one and are not shown. Ctrl-C keeps raising
// SIGINT. Does nothing when `fd` is not a terminal, or when this process is
// not in the terminal's foreground (changing or reading it would stop the
// process). The old settings come back in the destructor.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return saved_.has_value(); }

 private:
  int fd_;
  std::optional<termios> saved_;
};

// Watches `keyFd` (when it is not -1) and the stop descriptor, and calls
// `onAction` from the main loop for each action (one Cancel for a stop).
// The watches end with the object; the signals stay vek's.
class ControlKeys {
 public:
  ControlKeys(int keyFd, std::function<void(KeyAction)> onAction);
  ~ControlKeys();
  ControlKeys(const ControlKeys&) = delete;
  ControlKeys& operator=(const ControlKeys&) = delete;

 private:
  static int onKeys(int fd, unsigned condition, void* self);
  static int onStop(int fd, unsigned condition, void* self);

  std::function<void(KeyAction)> onAction_;
  unsigned keySource_ = 0;
  unsigned stopSource_ = 0;
};

}  // namespace vek::cli
