// The About box under Xvfb: its layout from the twip table at the screen's
// DPI, its texts and fonts, that the control's timer keeps ticking while its
// modal loop runs, the ways it closes (About then returns), links that open
// nothing, and a screenshot of it.
//
// Everything happens on the test's thread: showAboutBox does not return until
// the box has closed, so the test acts from the ticks of a PollTimer, which
// only that loop can deliver. The test waits on nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/about_box.h"
#include "control/about_text.h"
#include "control/poll_timer.h"
#include "gui_test_util.h"
#include "vek_build_settings.h"

namespace {

using vek::control::PollTimer;
using vek::control::showAboutBox;
using namespace vek::guitest;

constexpr const char* kCaption = "Vek MP3 Encoder OCX 1.0.0";
// About 30 s of ticks: only a box that never closes gets this far.
constexpr int kGiveUpTick = 300;

// One About call driven from the timer's ticks. `step` runs at each tick
// while the box is open, with the box and the number of that tick. A box
// still open at kGiveUpTick is closed, so that such a fault fails the test
// instead of hanging it. (A loop that delivers no ticks at all hangs it until
// ctest's timeout: a watchdog thread waiting on an event was tried, and under
// Wine its wait sometimes missed the event once the test had started a Unix
// program for the screenshot.)
class AboutRun {
 public:
  using Step = std::function<void(HWND box, int tick)>;

  explicit AboutRun(Step step) : step_(std::move(step)), timer_(100, &AboutRun::onTick, this) {}

  void showAbout() {
    timer_.enable();
    showAboutBox(timer_);
    timer_.disable();
  }

  int ticksWithBoxOpen() const { return ticksWithBox_; }
  bool gaveUp() const { return gaveUp_; }

 private:
  static void onTick(void* data) {
    auto* run = static_cast<AboutRun*>(data);
    HWND box = findThreadWindow(kCaption);
    if (box == nullptr) return;
    ++run->ticksWithBox_;
    if (run->ticksWithBox_ >= kGiveUpTick) {
      run->gaveUp_ = true;
      ::DestroyWindow(box);
      return;
    }
    run->step_(box, run->ticksWithBox_);
  }

  Step step_;
  PollTimer timer_;
  int ticksWithBox_ = 0;
  bool gaveUp_ = false;
};

struct Expected {
  const char* windowClass;
  std::string text;
  Twips at;
  int hundredthsOfPoint;
  bool underline;
};

const Expected kForm[] = {
    {"Static", vek::settings::kVendorName, {480, 240, 3855, 375}, 1350, false},     // Label1
    {"Static", vek::settings::kVendorUrl, {1320, 720, 3015, 255}, 825, true},       // Label2
    {"Static", vek::settings::kSupportAddress, {1320, 960, 3255, 255}, 825, true},  // Label4
    {"Edit", vek::control::kAboutText, {480, 1680, 3855, 1455}, 825, false},        // Text1
    {"Button", "Exit", {3000, 3720, 1335, 375}, 825, false},                        // Command1
    {"Static", vek::settings::kRightsNotice, {480, 3900, 2295, 255}, 825, false},   // Label6
};

void expectPlace(HWND window, Twips at, const std::string& what) {
  const Dpi dpi = screenDpi();
  const RECT place = placeInParent(window);
  EXPECT_NEAR(place.left, pixels(at.left, dpi.x), 1) << what;
  EXPECT_NEAR(place.top, pixels(at.top, dpi.y), 1) << what;
  EXPECT_NEAR(place.right - place.left, pixels(at.width, dpi.x), 1) << what;
  EXPECT_NEAR(place.bottom - place.top, pixels(at.height, dpi.y), 1) << what;
}

void expectFont(HWND window, const Expected& expected) {
  LOGFONTA font{};
  auto handle = reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0));
  ASSERT_NE(handle, nullptr) << expected.text;
  ::GetObjectA(handle, sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif") << expected.text;
  EXPECT_EQ(font.lfHeight, -::MulDiv(expected.hundredthsOfPoint, screenDpi().y, 7200)) << expected.text;
  EXPECT_EQ(font.lfUnderline != 0, expected.underline) << expected.text;
}

void expectForm(HWND box) {
  EXPECT_EQ(windowText(box), kCaption);
  EXPECT_NE(::SendMessageA(box, WM_GETICON, ICON_BIG, 0), 0) << "the box has an icon of its own";
  expectPlace(box, {0, 0, 4860, 4365}, "client area");
  for (const Expected& expected : kForm) {
    HWND child = findChild(box, expected.windowClass, expected.text);
    ASSERT_NE(child, nullptr) << expected.windowClass << " \"" << expected.text << "\"";
    expectPlace(child, expected.at, expected.text);
    expectFont(child, expected);
  }
}

HWND exitButton(HWND box) { return findChild(box, "Button", "Exit"); }

// A window of the host application, open before About.
class HostWindow {
 public:
  HostWindow() {
    window_ = ::CreateWindowExA(0, "STATIC", "host form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  }
  ~HostWindow() { ::DestroyWindow(window_); }
  HWND window() const { return window_; }

 private:
  HWND window_;
};

TEST(AboutBox, ShowsTheFormWhileTicksGoOnAndClosesOnExit) {
  HostWindow host;
  ASSERT_NE(host.window(), nullptr);
  std::unique_ptr<Screenshot> screenshot;
  bool hostDisabled = false;
  AboutRun run([&](HWND box, int tick) {
    if (tick == 1) {
      expectForm(box);
      hostDisabled = !::IsWindowEnabled(host.window());
      // About from an event handler while the box is open returns at once.
      showAboutBox(PollTimer(
          100, [](void*) {}, nullptr));
      EXPECT_EQ(findThreadWindow(kCaption), box);
    }
    // Painted by now: WM_PAINT comes before any WM_TIMER.
    if (tick == 2) screenshot = std::make_unique<Screenshot>(box, "about-box");
    if (tick >= 4 && screenshot != nullptr && screenshot->done()) clickAt(centreOf(exitButton(box)));
  });
  run.showAbout();
  EXPECT_FALSE(run.gaveUp()) << "the box did not close";
  EXPECT_GE(run.ticksWithBoxOpen(), 4) << "ticks while the box was open";
  EXPECT_EQ(findThreadWindow(kCaption), nullptr);
  EXPECT_TRUE(hostDisabled) << "the host's windows take no input while the box is open";
  EXPECT_TRUE(::IsWindowEnabled(host.window()));
  ASSERT_NE(screenshot, nullptr);
  EXPECT_EQ(screenshot->result(), "ok");
}

TEST(AboutBox, AboutTwiceInARowLoadsTheBoxAgain) {
  HWND boxes[2] = {};
  for (HWND& seen : boxes) {
    AboutRun run([&](HWND box, int) {
      seen = box;
      EXPECT_EQ(windowText(box), kCaption);
      ::SendMessageA(exitButton(box), BM_CLICK, 0, 0);
    });
    run.showAbout();
    EXPECT_FALSE(run.gaveUp());
    EXPECT_FALSE(::IsWindow(seen)) << "Exit destroys the box";
  }
  EXPECT_NE(boxes[0], nullptr);
  EXPECT_NE(boxes[1], nullptr);
}

// Each way a person closes the box ends About.
struct CloseWay {
  const char* name;
  void (*close)(HWND box);
};

const CloseWay kCloseWays[] = {
    {"ExitClicked", [](HWND box) { clickAt(centreOf(exitButton(box))); }},
    {"ExitPressedByMessage", [](HWND box) { ::SendMessageA(exitButton(box), BM_CLICK, 0, 0); }},
    {"EnterOnTheDefaultButton", [](HWND) { pressKey(VK_RETURN); }},
    {"Escape", [](HWND) { pressKey(VK_ESCAPE); }},
    {"CloseFromTheSystemMenu", [](HWND box) { ::PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

void PrintTo(const CloseWay& way, std::ostream* out) { *out << way.name; }

class AboutBoxCloses : public ::testing::TestWithParam<CloseWay> {};

TEST_P(AboutBoxCloses, AndAboutReturns) {
  AboutRun run([](HWND box, int tick) {
    if (tick == 2) GetParam().close(box);
  });
  run.showAbout();
  EXPECT_FALSE(run.gaveUp()) << GetParam().name << " did not close the box";
  EXPECT_EQ(findThreadWindow(kCaption), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxCloses, ::testing::ValuesIn(kCloseWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AboutBox, LinksThatOpenNothingLeaveTheBoxOpen) {
  AboutRun run([](HWND box, int tick) {
    if (tick == 1) clickAt(centreOf(findChild(box, "Static", vek::settings::kVendorUrl)));
    if (tick == 2) clickAt(centreOf(findChild(box, "Static", vek::settings::kSupportAddress)));
    if (tick == 6) ::SendMessageA(exitButton(box), BM_CLICK, 0, 0);
  });
  run.showAbout();
  EXPECT_FALSE(run.gaveUp());
  EXPECT_EQ(run.ticksWithBoxOpen(), 6) << "the box stayed open after both links";
}

}  // namespace
