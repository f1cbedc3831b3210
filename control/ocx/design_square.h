// The control's design-time image: a fixed 550 x 550 twip square, drawn by
// IViewObject2::Draw and by the control's window when it is in place.
#pragma once

#include <windows.h>

namespace vek::ocx {

void drawDesignSquare(HDC dc, const RECT& bounds);
// The side of the square in pixels of `dc` (or of the screen when null).
int designSquarePixels(HDC dc);

// A child window of `parent` that paints the square while `*userMode` is
// false (design time); null when it cannot be made.
HWND createDesignSquareWindow(HWND parent, const RECT& position, const bool* userMode);
void unregisterDesignSquareClass();

}  // namespace vek::ocx
