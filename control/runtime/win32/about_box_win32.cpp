// The About box on Windows: a window of its own class laid out in twips and
// converted to pixels at the screen's DPI, shown modally by a message loop of
// its own.
//
// Choices: the box is a fixed-size captioned window (no sizing border, no
// minimise or maximise box) centred on the primary monitor's work area, with
// an icon drawn when the box opens (a note on a teal square). The form's
// texts use 8.25-point "MS Sans Serif", the vendor's name 13.5 points. Other
// visible, enabled top-level windows of the thread are disabled while it is
// open, which is what a modal box without an owner means on Windows: the host
// application's forms take no input until it closes.
//
// The loop dispatches every message of the thread, so the control's timer
// (WM_TIMER on its message-only window) keeps ticking and its events still
// reach the host. `ticks` itself is not touched: the loop serves every timer
// of the thread, and an event handler may destroy the control (and with it
// its timer) while the box is open.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "control/about_box.h"
#include "control/about_text.h"
#include "control/control_title.h"
#include "vek_build_settings.h"

namespace vek::control {
namespace {

constexpr const char* kWindowClass = "VekEncodeAboutBox";
constexpr int kClientWidth = 4860;  // twips
constexpr int kClientHeight = 4365;

// The form's controls. Command1 is IDOK, so Enter (the default button) closes
// the box through the same path as a click.
enum ControlId : int {
  kCommand1 = IDOK,
  kLabel1 = 101,
  kLabel2 = 102,
  kLabel4 = 104,
  kLabel6 = 106,
  kText1 = 107,
};

struct Twips {
  int left, top, width, height;
};

struct Dpi {
  int x, y;
};

Dpi screenDpi() {
  HDC screen = ::GetDC(nullptr);
  const Dpi dpi{::GetDeviceCaps(screen, LOGPIXELSX), ::GetDeviceCaps(screen, LOGPIXELSY)};
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

int pixels(int twips, int dpi) { return ::MulDiv(twips, dpi, 1440); }

// A font of the form, its size in hundredths of a point (8.25 points = 825):
// the height is -points * dpi / 72, the size not rounded first.
HFONT makeFont(int pointsTimes100, bool underline, int dpiY) {
  return ::CreateFontA(-::MulDiv(pointsTimes100, dpiY, 7200), 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
}

// The box's icon, drawn rather than loaded: the code lives in a static
// library that the OCX and the test programs link, and a resource of its own
// would have to be bound into each of them.
HICON makeIcon() {
  constexpr int kSize = 32;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kSize;
  info.bmiHeader.biHeight = kSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP color = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // An all-zero mask: every pixel is opaque.
  const std::vector<unsigned char> zeros(kSize * kSize / 8, 0);
  HBITMAP mask = ::CreateBitmap(kSize, kSize, 1, 1, zeros.data());
  HICON icon = nullptr;
  if (color != nullptr && mask != nullptr) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ previousBitmap = ::SelectObject(dc, color);
    HBRUSH teal = ::CreateSolidBrush(RGB(0, 110, 120));
    const RECT all{0, 0, kSize, kSize};
    ::FillRect(dc, &all, teal);
    HGDIOBJ previousBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    HGDIOBJ previousPen = ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
    ::Ellipse(dc, 7, 20, 17, 28);    // the note's head
    ::Rectangle(dc, 15, 5, 18, 24);  // its stem
    ::Rectangle(dc, 15, 5, 25, 9);   // its flag
    ::SelectObject(dc, previousPen);
    ::SelectObject(dc, previousBrush);
    ::SelectObject(dc, previousBitmap);
    ::DeleteObject(teal);
    ::DeleteDC(dc);
    ICONINFO iconInfo{TRUE, 0, 0, mask, color};
    icon = ::CreateIconIndirect(&iconInfo);
  }
  if (color != nullptr) ::DeleteObject(color);
  if (mask != nullptr) ::DeleteObject(mask);
  return icon;
}

// Opens a link; what ShellExecuteA returns is not looked at, so a failure
// has no visible effect and the box stays open.
void openLink(HWND box, const std::string& file) {
  ::ShellExecuteA(box, "open", file.c_str(), "", "C:\\", SW_SHOWNORMAL);
}

class Form1 {
 public:
  Form1(HINSTANCE module, Dpi dpi) : dpi_(dpi) {
    labelFont_ = makeFont(1350, false, dpi.y);
    linkFont_ = makeFont(825, true, dpi.y);
    formFont_ = makeFont(825, false, dpi.y);
    icon_ = makeIcon();

    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame{0, 0, pixels(kClientWidth, dpi.x), pixels(kClientHeight, dpi.y)};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    // Load: the caption is the control title.
    window_ = ::CreateWindowExA(0, kWindowClass, kControlTitle, kStyle, left, top, width, height, nullptr, nullptr,
                                module, this);
    if (window_ == nullptr) return;
    ::SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    addControls(module);
  }

  ~Form1() {
    unload();
    for (HFONT font : {labelFont_, linkFont_, formFont_}) {
      if (font != nullptr) ::DeleteObject(font);
    }
    if (icon_ != nullptr) ::DestroyIcon(icon_);
  }

  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  HWND window() const { return window_; }
  bool closed() const { return window_ == nullptr; }

  void show() {
    disableThreadWindows();
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::UpdateWindow(window_);
    ::SetFocus(::GetDlgItem(window_, kCommand1));
  }

  // Exit: the host's windows take input again before the box goes, so that
  // activation returns to one of them.
  void unload() {
    enableThreadWindows();
    if (window_ != nullptr) ::DestroyWindow(window_);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form != nullptr) {
      LRESULT result = 0;
      if (form->handle(message, wParam, result)) return result;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }

 private:
  bool handle(UINT message, WPARAM wParam, LRESULT& result) {
    switch (message) {
      case WM_COMMAND: return command(LOWORD(wParam), HIWORD(wParam));
      case WM_CLOSE: unload(); return true;
      case WM_SETCURSOR: return linkCursor(reinterpret_cast<HWND>(wParam), result);
      case WM_DESTROY:
        ::SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        window_ = nullptr;
        return false;
      default: return false;
    }
  }

  bool command(int id, int notification) {
    switch (id) {
      case kCommand1:
        if (notification == BN_CLICKED) unload();
        return true;
      case IDCANCEL: unload(); return true;  // Escape
      case kLabel2:
        if (notification == STN_CLICKED) openLink(window_, settings::kVendorUrl);
        return true;
      case kLabel4:
        if (notification == STN_CLICKED) openLink(window_, std::string("mailto:") + settings::kSupportAddress);
        return true;
      default: return false;
    }
  }

  // A hand over the two links.
  bool linkCursor(HWND under, LRESULT& result) {
    if (under == nullptr) return false;
    const int id = ::GetDlgCtrlID(under);
    if (id != kLabel2 && id != kLabel4) return false;
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
    result = TRUE;
    return true;
  }

  void addControls(HINSTANCE module) {
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
    add(module, "STATIC", settings::kVendorName, kLabel | SS_CENTER, 0, kLabel1, {480, 240, 3855, 375}, labelFont_);
    add(module, "STATIC", settings::kVendorUrl, kLabel | SS_NOTIFY, 0, kLabel2, {1320, 720, 3015, 255}, linkFont_);
    add(module, "STATIC", settings::kSupportAddress, kLabel | SS_NOTIFY, 0, kLabel4, {1320, 960, 3255, 255}, linkFont_);
    add(module, "EDIT", kAboutText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
        WS_EX_CLIENTEDGE, kText1, {480, 1680, 3855, 1455}, formFont_);
    add(module, "BUTTON", "Exit", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kCommand1,
        {3000, 3720, 1335, 375}, formFont_);
    add(module, "STATIC", settings::kRightsNotice, kLabel, 0, kLabel6, {480, 3900, 2295, 255}, formFont_);
  }

  void add(HINSTANCE module, const char* windowClass, const char* text, DWORD style, DWORD exStyle, int id, Twips at,
           HFONT font) {
    HWND child = ::CreateWindowExA(exStyle, windowClass, text, style, pixels(at.left, dpi_.x), pixels(at.top, dpi_.y),
                                   pixels(at.width, dpi_.x), pixels(at.height, dpi_.y), window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
    if (child != nullptr) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  void disableThreadWindows() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &Form1::disableOther, reinterpret_cast<LPARAM>(this));
  }

  static BOOL CALLBACK disableOther(HWND other, LPARAM self) {
    auto* form = reinterpret_cast<Form1*>(self);
    if (other != form->window_ && ::IsWindowVisible(other) && ::IsWindowEnabled(other)) {
      ::EnableWindow(other, FALSE);
      form->disabled_.push_back(other);
    }
    return TRUE;
  }

  void enableThreadWindows() {
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it) {
      if (::IsWindow(*it)) ::EnableWindow(*it, TRUE);
    }
    disabled_.clear();
  }

  Dpi dpi_;
  HWND window_ = nullptr;
  HFONT labelFont_ = nullptr;
  HFONT linkFont_ = nullptr;
  HFONT formFont_ = nullptr;
  HICON icon_ = nullptr;
  std::vector<HWND> disabled_;
};

// The module holding this code (the OCX or a test program), whose window
// class the box uses.
HINSTANCE thisModule() {
  HMODULE self = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&Form1::procedure), &self);
  return self;
}

// The class lives only while a box is shown: a DLL's class outliving the DLL
// would point at freed code when the DLL is loaded again.
class WindowClass {
 public:
  explicit WindowClass(HINSTANCE module) : module_(module) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Form1::procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    registered_ = ::RegisterClassA(&windowClass) != 0;
  }
  ~WindowClass() {
    if (registered_) ::UnregisterClassA(kWindowClass, module_);
  }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  bool registered() const { return registered_; }

 private:
  HINSTANCE module_;
  bool registered_ = false;
};

// Runs the thread's messages until the box has closed. A WM_QUIT for the
// host's own loop closes the box and is posted again for that loop.
void runModalLoop(Form1& form) {
  while (!form.closed()) {
    MSG message;
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      form.unload();
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) return;
    if (!form.closed() && ::IsDialogMessageA(form.window(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

// At most one box in the process: a second About while one is open (from an
// event handler inside the box's loop, or from another thread's control)
// returns at once.
std::atomic<bool> boxOpen{false};

}  // namespace

void showAboutBox(const PollTimer& /*ticks*/) {
  if (boxOpen.exchange(true)) return;
  {
    const HINSTANCE module = thisModule();
    WindowClass windowClass(module);
    if (windowClass.registered()) {
      Form1 form(module, screenDpi());
      if (!form.closed()) {
        form.show();
        runModalLoop(form);
      }
    }
  }
  boxOpen.store(false);
}

}  // namespace vek::control
