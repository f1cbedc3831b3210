// Helpers of the tests that show windows under Xvfb: finding a window of this
// thread, its children's places in twips, input as a person gives it, and
// screenshots.
#pragma once

#include <windows.h>

#include <string>

namespace vek::guitest {

struct Twips {
  int left, top, width, height;
};

// Pixels of the screen per inch, across and down.
struct Dpi {
  int x, y;
};
Dpi screenDpi();
int pixels(int twips, int dpi);

// The top-level window of this thread with `caption`, or null.
HWND findThreadWindow(const char* caption);

// The child of `parent` with window class `windowClass` and text `text`, or null.
HWND findChild(HWND parent, const char* windowClass, const std::string& text);

std::string windowText(HWND window);

// A window's place in its parent's client area (a top-level window: its
// client area's size at 0, 0).
RECT placeInParent(HWND window);

// Real input through the system's queue: a left click at a point of the
// screen, a key pressed and released.
void clickAt(POINT screenPoint);
void pressKey(WORD virtualKey);
POINT centreOf(HWND window);

// A screenshot of `window` (its frame as the screen shows it) taken by
// screenshot.sh from the X server: the constructor starts the script and
// returns at once, done() tells whether the script has written its result,
// result() then gives "ok" or what was wrong.
class Screenshot {
 public:
  Screenshot(HWND window, const std::string& name);
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;
  bool done() const;
  std::string result() const;

 private:
  std::string checkFile_;
  bool started_ = false;
  DWORD startError_ = 0;
};

}  // namespace vek::guitest
