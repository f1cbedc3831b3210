// What every client test of the control shares: an OLE session on the test's
// thread, a private temporary folder (TMP, so each test deploys into a
// folder of its own), WAV inputs, and waiting for the end of a job.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/windows/ocx/com_client.h"

namespace vek::ocxtest {

class OcxTest : public ::testing::Test {
 protected:
  OleSession ole_;
  test::TempDir temp_;
  test::ScopedTmpdir tmp_{temp_.path()};

  // A stereo 44.1 kHz tone of `seconds`, as a Windows path.
  std::string wav(const std::string& name, int seconds, int channels = 2);
  std::string path(const std::string& name) const { return temp_.windows(name); }
  CallResult encode(Control& control, const std::string& in, const std::string& out, const char* stereoMode = "stereo",
                    const char* quality = "normal");
  // Pumps messages until the job's last event (Progress 100 after Finished).
  bool waitForEnd(Control& control, size_t from = 0);
  // The deployment folder of this test's TMP.
  std::string deploymentFolder() const { return temp_.windows("VekSoftware\\"); }
  // The engine copies (…_instance-N.dll) this process has loaded.
  int loadedEngineCopies() const;
  // The message-only windows of the controls' poll timers in this process.
  static int pollTimerWindows();
};

// The events after `from` without their Progress events before the end.
std::vector<Event> endOf(const std::vector<Event>& events, size_t from = 0);

}  // namespace vek::ocxtest
