/*
 * Finds windows by text and class, turns twips into pixels, sends mouse and key input, and has a
 * shell script take screenshots. Both window searches pass the address of one search record
 * through the enumeration's LPARAM; the callback stores its match there and stops the enumeration.
 * A screenshot runs beside the caller: the constructor deletes the old check file and starts the
 * script, done() polls for that file, and result() reads it, so it belongs after done() has
 * returned true.
 */
#include "gui_test_util.h"

#include <fstream>
#include <sstream>

namespace vek::guitest {
namespace {

// A Unix path as Wine's Z: drive shows it.
std::string windowsPath(std::string unixPath) {
  for (char& c : unixPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unixPath;
}

// The text is borrowed and must outlive the enumeration. The caption search leaves windowClass
// null, which works because matchCaption does not read it.
struct Search {
  const char* windowClass;
  const std::string* text;
  HWND found;
};

BOOL CALLBACK matchChild(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  char className[64] = {};
  ::GetClassNameA(child, className, sizeof className);
  // Class names compare without regard to case, as Windows treats them; the text must match
  // exactly.
  if (::lstrcmpiA(className, search->windowClass) == 0 && windowText(child) == *search->text) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK matchCaption(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (windowText(window) == *search->text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

void sendInput(INPUT input) { ::SendInput(1, &input, sizeof input); }

}  // namespace

Dpi screenDpi() {
  HDC screen = ::GetDC(nullptr);
  const Dpi dpi{::GetDeviceCaps(screen, LOGPIXELSX), ::GetDeviceCaps(screen, LOGPIXELSY)};
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

// An inch has 1440 twips, and MulDiv rounds to the nearest pixel: 550 twips at 96 dpi are 36.67,
// so 37.
int pixels(int twips, int dpi) { return ::MulDiv(twips, dpi, 1440); }

HWND findThreadWindow(const char* caption) {
  const std::string text = caption;
  Search search{nullptr, &text, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), &matchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// EnumChildWindows also visits children of children, so the match may lie deeper than directly
// under the parent.
HWND findChild(HWND parent, const char* windowClass, const std::string& text) {
  Search search{windowClass, &text, nullptr};
  ::EnumChildWindows(parent, &matchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string windowText(HWND window) {
  // The extra character is room for the terminating null that GetWindowTextA writes; resizing to
  // the count it returns drops it again.
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

RECT placeInParent(HWND window) {
  HWND parent = ::GetParent(window);
  if (parent == nullptr) {
    RECT client;
    ::GetClientRect(window, &client);
    return client;
  }
  // The rectangle starts in screen coordinates; its two corners are mapped as two points into the
  // parent's client area.
  RECT place;
  ::GetWindowRect(window, &place);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void clickAt(POINT screenPoint) {
  ::SetCursorPos(screenPoint.x, screenPoint.y);
  // The button events carry no position, so they land where the cursor was just put.
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  sendInput(input);
  input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  sendInput(input);
}

void pressKey(WORD virtualKey) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  sendInput(input);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  sendInput(input);
}

POINT centreOf(HWND window) {
  RECT place;
  ::GetWindowRect(window, &place);
  return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

Screenshot::Screenshot(HWND window, const std::string& name) {
  const std::string picture = std::string(VEK_SCREENSHOT_FOLDER) + "/" + name + ".png";
  checkFile_ = windowsPath(picture + ".check");
  ::DeleteFileA(checkFile_.c_str());
  RECT frame;
  ::GetWindowRect(window, &frame);
  std::ostringstream command;
  // The script gets the picture's path in Unix form and the frame as WIDTHxHEIGHT+LEFT+TOP: a 320
  // by 200 window at 100, 100 gives 320x200+100+100.
  command << windowsPath("/bin/sh") << " " << VEK_SCREENSHOT_SCRIPT << " " << picture << " " << frame.right - frame.left
          << "x" << frame.bottom - frame.top << "+" << frame.left << "+" << frame.top;
  std::string line = command.str();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  started_ = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  // Read at once, before another API call can replace the thread's last error.
  if (!started_) startError_ = ::GetLastError();
  // Wine gives no handles for a Unix program: there is nothing to wait on.
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
}

// The script writes its result under a temporary name and renames it: the
// file is whole once it is there.
bool Screenshot::done() const {
  // A script that did not start counts as done, so a waiting loop ends and result() can report the
  // error.
  return !started_ || ::GetFileAttributesA(checkFile_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Screenshot::result() const {
  if (!started_) return "screenshot.sh could not be started: error " + std::to_string(startError_);
  std::ifstream check(checkFile_);
  std::string line;
  if (!std::getline(check, line)) return "screenshot.sh wrote no result";
  return line;
}

}  // namespace vek::guitest
