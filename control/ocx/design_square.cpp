// Drawing the design-time square, and the in-place window that shows it.
#include "control/ocx/design_square.h"

#include "control/ocx/com_module.h"
#include "control/ocx/embedding.h"

namespace vek::ocx {
namespace {

// Paints the fixed square that stands for the control at design time, either straight onto a
// caller's device context or through a child window whose class is registered on first use. The
// window holds a pointer to the caller's mode flag, not a copy, and reads it at each paint, so a
// change of mode needs only an invalidation to show.
constexpr const wchar_t* kWindowClass = L"VekEncodeDesignSquare";
bool classRegistered = false;

LRESULT CALLBACK squareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run at run time too: they validate the update region, without which
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    const auto* userMode = reinterpret_cast<const bool*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (userMode != nullptr && !*userMode) {
      RECT client;
      GetClientRect(window, &client);
      drawDesignSquare(dc, client);
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass() {
  if (classRegistered) return true;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = squareProc;
  windowClass.hInstance = moduleHandle();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  classRegistered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return classRegistered;
}

}  // namespace

int designSquarePixels(HDC dc) {
  HDC screen = dc == nullptr ? GetDC(nullptr) : nullptr;
  const int dpi = GetDeviceCaps(dc != nullptr ? dc : screen, LOGPIXELSY);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // 1440 twips make an inch: at 96 dpi 550 * 96 / 1440 = 36.67, which MulDiv rounds to 37 pixels.
  return MulDiv(kExtentTwips, dpi, 1440);
}

void drawDesignSquare(HDC dc, const RECT& bounds) {
  // A framed face-coloured square with the control's mark in it.
  FillRect(dc, &bounds, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 128));
  FrameRect(dc, &bounds, frame);
  RECT inner = bounds;
  // FrameRect draws one pixel wide, so an inset of 2 leaves a one-pixel gap between the frames.
  InflateRect(&inner, -2, -2);
  FrameRect(dc, &inner, frame);
  DeleteObject(frame);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 128));
  RECT text = bounds;
  DrawTextW(dc, L"MP3", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

HWND createDesignSquareWindow(HWND parent, const RECT& position, const bool* userMode) {
  if (!registerClass()) return nullptr;
  const int side = designSquarePixels(nullptr);
  // Only the top left of `position` is used. `userMode` must outlive the window, which keeps the
  // pointer.
  return CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left, position.top,
                         side, side, parent, nullptr, moduleHandle(), const_cast<bool*>(userMode));
}

void unregisterDesignSquareClass() {
  if (classRegistered) UnregisterClassW(kWindowClass, moduleHandle());
  classRegistered = false;
}

}  // namespace vek::ocx
