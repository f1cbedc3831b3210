// A real container: Wine's ATL host (atl.dll, window class AtlAxWin) places
// the control by its ProgID on a form and activates it in place, under Xvfb.
// At design time the control shows its square; whatever size the container
// gives it, the control stays 550 x 550 twips.
//
// This program is the container: a top-level form with an AtlAxWin child
// whose window text is the ProgID. The control must be registered in the
// prefix (the gui_register_ocx fixture). It also calls the control's About
// through COM, as a host's code would.
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "gui_test_util.h"

namespace {

using namespace vek::guitest;

constexpr const wchar_t* kProgId = L"VekMP3Encode100.VekEncode";
constexpr int kSquareTwips = 550;
constexpr LONG kSquareHimetric = 970;  // 550 twips

// IAxWinAmbientDispatch, the ambient properties an ATL host lets its owner
// set; a dual interface, so its IDispatch side is enough here.
constexpr IID kIAxWinAmbientDispatch = {0xb6ea2051, 0x048a, 0x11d1, {0x82, 0xb9, 0x00, 0xc0, 0x4f, 0xb9, 0x94, 0x2e}};

// Wine's ATL, loaded as a container program would.
struct Atl {
  HMODULE module = ::LoadLibraryA("atl.dll");
  BOOL(WINAPI* winInit)() = reinterpret_cast<decltype(winInit)>(proc("AtlAxWinInit"));
  HRESULT(WINAPI* getControl)(HWND, IUnknown**) = reinterpret_cast<decltype(getControl)>(proc("AtlAxGetControl"));
  HRESULT(WINAPI* getHost)(HWND, IUnknown**) = reinterpret_cast<decltype(getHost)>(proc("AtlAxGetHost"));

  // Through void (*)(), the generic function pointer type, which any
  // function pointer converts to and from without a warning.
  using Function = void (*)();
  Function proc(const char* name) const {
    return module != nullptr ? reinterpret_cast<Function>(::GetProcAddress(module, name)) : nullptr;
  }
};

// A COM pointer released at the end of its scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Runs the thread's messages until `done` or `limitTicks` ticks of a 50 ms
// thread timer, which also wakes the loop so that `done` is asked again.
template <typename Done>
bool runMessagesUntil(Done done, int limitTicks = 600) {
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, nullptr);
  int ticks = 0;
  bool met = done();
  while (!met && ticks < limitTicks) {
    MSG message;
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) ++ticks;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    met = done();
  }
  ::KillTimer(nullptr, timer);
  return met;
}

std::wstring controlName(IUnknown* control) {
  Com<IDispatch> dispatch;
  if (FAILED(control->QueryInterface(IID_IDispatch, dispatch.outVoid()))) return L"";
  OLECHAR name[] = L"ControlName";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return L"";
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  ::VariantInit(&result);
  std::wstring text;
  if (SUCCEEDED(
          dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr)) &&
      result.vt == VT_BSTR)
    text = result.bstrVal;
  ::VariantClear(&result);
  return text;
}

class AtlContainer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::OleInitialize(nullptr);
    WNDCLASSW form{};
    form.lpfnWndProc = &::DefWindowProcW;
    form.hInstance = ::GetModuleHandleW(nullptr);
    form.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    form.lpszClassName = L"VekContainerForm";
    ::RegisterClassW(&form);
  }

  void SetUp() override {
    ASSERT_NE(atl_.module, nullptr) << "Wine's atl.dll";
    ASSERT_NE(atl_.winInit, nullptr);
    ASSERT_TRUE(atl_.winInit());
    CLSID clsid;
    ASSERT_EQ(::CLSIDFromProgID(kProgId, &clsid), S_OK) << "the control is not registered";
    form_ = ::CreateWindowExW(0, L"VekContainerForm", L"VekEncode on a form (design time)",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 100, 100, 320, 200, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(form_, nullptr);
    // AtlAxWin creates the control named by its window text and activates
    // it in place as the window is created.
    site_ = ::CreateWindowExW(0, L"AtlAxWin", kProgId, WS_CHILD | WS_VISIBLE, 24, 24, 120, 80, form_, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(site_, nullptr);
    ASSERT_EQ(atl_.getControl(site_, control_.out()), S_OK) << "AtlAxWin holds no control";
    ASSERT_EQ(control_->QueryInterface(IID_IOleObject, object_.outVoid()), S_OK);
    enterDesignMode();
  }

  void TearDown() override {
    if (form_ != nullptr) ::DestroyWindow(form_);
  }

  // A container in design mode says so through the ambient UserMode. Wine's
  // host answers no ambient properties at all, which the control takes as
  // design time too; where the host has them, they are set and the control
  // told.
  void enterDesignMode() {
    Com<IUnknown> host;
    Com<IDispatch> ambient;
    if (atl_.getHost == nullptr || FAILED(atl_.getHost(site_, host.out())) ||
        FAILED(host->QueryInterface(kIAxWinAmbientDispatch, ambient.outVoid()))) {
      RecordProperty("host_ambient_properties", "none: the control takes that as design time");
      return;
    }
    RecordProperty("host_ambient_properties", "UserMode set to FALSE");
    VARIANT designTime;
    ::VariantInit(&designTime);
    designTime.vt = VT_BOOL;
    designTime.boolVal = VARIANT_FALSE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&designTime, &named, 1, 1};
    ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr,
                    nullptr, nullptr);
    Com<IOleControl> control;
    if (SUCCEEDED(control_->QueryInterface(IID_IOleControl, control.outVoid())))
      control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
  }

  // The control's in-place window.
  HWND controlWindow() const {
    Com<IOleInPlaceObject> inPlace;
    HWND window = nullptr;
    if (SUCCEEDED(control_->QueryInterface(IID_IOleInPlaceObject, inPlace.outVoid()))) inPlace->GetWindow(&window);
    return window;
  }

  void expectSquare(const std::string& when) {
    HWND window = controlWindow();
    ASSERT_NE(window, nullptr) << when;
    const Dpi dpi = screenDpi();
    const RECT place = placeInParent(window);
    EXPECT_NEAR(place.right - place.left, pixels(kSquareTwips, dpi.x), 1) << when;
    EXPECT_NEAR(place.bottom - place.top, pixels(kSquareTwips, dpi.y), 1) << when;
    SIZEL extent{};
    EXPECT_EQ(object_->GetExtent(DVASPECT_CONTENT, &extent), S_OK) << when;
    EXPECT_EQ(extent.cx, kSquareHimetric) << when;
    EXPECT_EQ(extent.cy, kSquareHimetric) << when;
  }

  Atl atl_;
  HWND form_ = nullptr;
  HWND site_ = nullptr;
  Com<IUnknown> control_;
  Com<IOleObject> object_;
};

TEST_F(AtlContainer, PlacesTheControlByProgIdInPlace) {
  EXPECT_EQ(controlName(control_.get()), L"Vek MP3 Encoder OCX 1.0.0");
  HWND window = controlWindow();
  ASSERT_NE(window, nullptr) << "the control is not active in place";
  EXPECT_EQ(::GetParent(window), site_);
  EXPECT_TRUE(::IsWindowVisible(window));
  expectSquare("placed");
}

TEST_F(AtlContainer, DesignTimeShowsTheSquare) {
  HWND window = controlWindow();
  ASSERT_NE(window, nullptr);
  ::UpdateWindow(form_);
  // The square's frame is drawn in the control's own colour at its edge.
  HDC dc = ::GetDC(window);
  const COLORREF edge = ::GetPixel(dc, 0, 0);
  ::ReleaseDC(window, dc);
  EXPECT_EQ(edge, RGB(0, 0, 128)) << "the design-time square is not drawn";
  // Wine puts what a window drew on the X screen when its thread waits for
  // messages: a few turns of the loop, then the screenshot.
  runMessagesUntil([] { return false; }, 3);
  Screenshot screenshot(form_, "container-design-time");
  ASSERT_TRUE(runMessagesUntil([&] { return screenshot.done(); })) << "screenshot.sh did not finish";
  EXPECT_EQ(screenshot.result(), "ok");
}

TEST_F(AtlContainer, ResizingKeepsTheControlAt550Twips) {
  struct Size {
    int width, height;
  };
  const Dpi dpi = screenDpi();
  const int side = pixels(kSquareTwips, dpi.x);
  const Size sizes[] = {{260, 140}, {20, 20}, {side, side}, {side + 1, side - 1}, {1, 300}};
  for (const Size size : sizes) {
    const std::string when = std::to_string(size.width) + " x " + std::to_string(size.height);
    // WM_SIZE reaches the host, and through it the control, inside SetWindowPos.
    ASSERT_TRUE(::SetWindowPos(site_, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER));
    RECT client;
    ::GetClientRect(site_, &client);
    EXPECT_EQ(client.right, size.width) << "the container's window is " << when;
    EXPECT_EQ(client.bottom, size.height) << "the container's window is " << when;
    expectSquare(when);
  }
  // The container asking for another extent directly changes nothing either.
  SIZEL wanted{5000, 2000};
  object_->SetExtent(DVASPECT_CONTENT, &wanted);
  expectSquare("after SetExtent 5000 x 2000");
}

// About through COM: the box shows modally with the control title, and
// About returns once Exit is pressed; twice in a row. The test acts from a
// thread timer's ticks, which only the box's loop can deliver while About runs.
struct AboutTicks {
  static inline int withBox = 0;
  static inline HWND box = nullptr;
  static inline std::string caption;

  static void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
    HWND open = findThreadWindow("Vek MP3 Encoder OCX 1.0.0");
    if (open == nullptr) return;
    box = open;
    caption = windowText(open);
    if (++withBox == 2 || withBox > 300) ::SendMessageA(findChild(open, "Button", "Exit"), BM_CLICK, 0, 0);
    if (withBox > 300) ::DestroyWindow(open);  // never closed by Exit
  }
};

TEST(OcxAbout, ShowsTheBoxModallyAndReturnsOnExit) {
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  CLSID clsid;
  ASSERT_EQ(::CLSIDFromProgID(kProgId, &clsid), S_OK) << "the control is not registered";
  Com<IDispatch> control;
  ASSERT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.outVoid()), S_OK);
  OLECHAR name[] = L"About";
  LPOLESTR names[] = {name};
  DISPID about = 0;
  ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &about), S_OK);
  for (int round = 1; round <= 2; ++round) {
    AboutTicks::withBox = 0;
    AboutTicks::box = nullptr;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &AboutTicks::onTick);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    ::VariantInit(&result);
    result.vt = VT_ERROR;
    EXPECT_EQ(control->Invoke(about, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(result.vt, VT_EMPTY) << "round " << round;
    EXPECT_EQ(AboutTicks::withBox, 2) << "round " << round << ": About returned when Exit was pressed";
    EXPECT_EQ(AboutTicks::caption, "Vek MP3 Encoder OCX 1.0.0") << "round " << round;
    EXPECT_FALSE(::IsWindow(AboutTicks::box)) << "round " << round;
  }
}

}  // namespace
