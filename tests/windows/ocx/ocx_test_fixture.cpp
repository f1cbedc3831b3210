// The shared fixture of the client tests.
#include "tests/windows/ocx/ocx_test_fixture.h"

#include "tests/support/wav_fixture.h"

namespace vek::ocxtest {

// Gives the client tests their inputs and their views of the control: tone files in the test's
// temporary folder, an MP3Encode call, a message pump that watches the recorded events, and counts
// of loaded engine copies and poll timer windows. The waiting and the trimming of events both
// start at an index, so one control can run several jobs.
std::string OcxTest::wav(const std::string& name, int seconds, int channels) {
  test::writeToneWav(temp_.file(name), channels, 44100, static_cast<size_t>(44100) * seconds);
  return temp_.windows(name);
}

CallResult OcxTest::encode(Control& control, const std::string& in, const std::string& out, const char* stereoMode,
                           const char* quality) {
  std::vector<Arg> args;
  args.emplace_back(in);
  args.emplace_back(out);
  args.emplace_back(128);
  args.emplace_back(stereoMode);
  args.emplace_back(quality);
  args.emplace_back(0);
  args.emplace_back(0);
  return control.call(L"MP3Encode", std::move(args));
}

bool OcxTest::waitForEnd(Control& control, size_t from) {
  // A reference, so each check sees the events recorded while messages are pumped.
  const std::vector<Event>& events = control.events().events;
  return pumpUntil([&] {
    bool finished = false;
    // Progress 100 counts only after Finished: ids 3 (100), 2, 3 (100) end the wait at the third
    // event.
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].id == 2) finished = true;
      if (finished && events[i].id == 3 && events[i].number == 100) return true;
    }
    return false;
  });
}

int OcxTest::loadedEngineCopies() const {
  int loaded = 0;
  WIN32_FIND_DATAA found;
  const std::string folder = deploymentFolder();
  HANDLE search = FindFirstFileA((folder + "*_instance-*.dll").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    // A file left on disk does not count; the module must be loaded from that full path.
    if (GetModuleHandleA((folder + found.cFileName).c_str()) != nullptr) ++loaded;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return loaded;
}

int OcxTest::pollTimerWindows() {
  int windows = 0;
  HWND window = nullptr;
  // Other processes' message-only windows are found too: count this one's.
  while ((window = FindWindowExA(HWND_MESSAGE, window, "VekEncodePollTimer", nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++windows;
  }
  return windows;
}

std::vector<Event> endOf(const std::vector<Event>& events, size_t from) {
  std::vector<Event> end;
  bool ending = false;
  for (size_t i = from; i < events.size(); ++i) {
    // The first event other than Progress opens the tail: ids 3, 3, 2, 3 give 2, 3.
    if (events[i].id != 3) ending = true;
    if (ending) end.push_back(events[i]);
  }
  return end;
}

}  // namespace vek::ocxtest
