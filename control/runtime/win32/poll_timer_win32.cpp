// Timer1 on Windows: a SetTimer on a message-only window that the timer makes
// on the thread creating it, so ticks arrive as WM_TIMER through that
// thread's message loop: the host's own loop, or a modal loop such as the
// About box's.
#include <windows.h>

#include <mutex>

#include "control/poll_timer.h"

namespace vek::control {

struct PollTimer::Runtime {
  unsigned intervalMs;
  TickFunction tick;
  void* data;
  HWND window = nullptr;
  bool enabled = false;
};

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr const char* kWindowClass = "VekEncodePollTimer";

LRESULT CALLBACK timerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    // Copy what is needed first: the tick may destroy the timer and its window.
    const auto* runtime = reinterpret_cast<const PollTimer::Runtime*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (runtime == nullptr || !runtime->enabled) return 0;
    const PollTimer::TickFunction tick = runtime->tick;
    void* data = runtime->data;
    tick(data);
    return 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// The window class lives while timers do: registered by the first timer of
// this module (the control's OCX or a test program) and unregistered by the
// last, so a module unloaded and loaded again never finds a class whose
// procedure points into its old image.
std::mutex classMutex;
int timersAlive = 0;

HINSTANCE thisModule() {
  HMODULE self = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&timerWindowProcedure), &self);
  return self;
}

HINSTANCE registerTimerClass() {
  const HINSTANCE module = thisModule();
  std::lock_guard lock(classMutex);
  if (timersAlive++ == 0) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &timerWindowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassA(&windowClass);
  }
  return module;
}

void unregisterTimerClass() {
  std::lock_guard lock(classMutex);
  if (--timersAlive == 0) ::UnregisterClassA(kWindowClass, thisModule());
}

}  // namespace

PollTimer::PollTimer(unsigned intervalMs, TickFunction tick, void* data)
    : runtime_(new Runtime{intervalMs, tick, data}) {
  runtime_->window =
      ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, registerTimerClass(), nullptr);
  if (runtime_->window != nullptr) {
    ::SetWindowLongPtrA(runtime_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(runtime_.get()));
  }
}

PollTimer::~PollTimer() {
  disable();
  if (runtime_->window != nullptr) ::DestroyWindow(runtime_->window);
  unregisterTimerClass();
}

void PollTimer::enable() {
  if (runtime_->enabled || runtime_->window == nullptr) return;
  runtime_->enabled = ::SetTimer(runtime_->window, kTimerId, runtime_->intervalMs, nullptr) != 0;
}

void PollTimer::disable() {
  if (!runtime_->enabled) return;
  ::KillTimer(runtime_->window, kTimerId);
  runtime_->enabled = false;
}

bool PollTimer::enabled() const { return runtime_->enabled; }

}  // namespace vek::control
