// A stand-in for the control's host objects that records every call and
// answers from a script, and an event sink that records every event.
#pragma once

#include <glib.h>
#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vek/VekEncode.h>

#include "control/encode_control.h"
#include "control/host_link.h"

namespace vek::control {

// The implementation behind a control, for what only tests look at (its
// timer, its tick).
inline auto& inside(VekEncode& control) { return ControlAccess::impl(control); }

}  // namespace vek::control

namespace vek::control::test {

// What the stand-in was asked, one line per call, e.g.
//   "init engine", "init encoder", "loaded?", "deinit",
//   "CallWindow intreturn | | ",
//   "CallWindowLONG bitrate 128 0 0",
//   "CallWindow2 v1Title <300 blanks> 0".
// A text of blanks only is written "<N blanks>"; the three texts of a call are
// separated by "|".
struct Recording {
  std::vector<std::string> log;

  // Results per command, one per call in turn; the last one repeats. 0 when
  // a command has none.
  std::map<std::string, std::vector<int32_t>> results;
  // What a CallWindow2 field command writes into its answer buffer.
  std::map<std::string, std::string> texts;
  bool loaded = true;
  std::string deployFolder = "Z:\\tmp\\VekSoftware\\";
  // Called with each log line before the call is answered; may throw.
  std::function<void(const std::string&)> before;

  int32_t next(const std::string& command);
  // The log lines that start with `prefix`.
  std::vector<std::string> linesStartingWith(const std::string& prefix) const;
  // How many log lines start with `prefix`.
  size_t count(const std::string& prefix) const { return linesStartingWith(prefix).size(); }
};

class RecordingLink : public HostLink {
 public:
  explicit RecordingLink(std::shared_ptr<Recording> recording) : r_(std::move(recording)) {}

  void initEngine() override;
  void initEncoder() override;
  bool engineLoaded() override;
  void deinitEngine() override;
  std::string deployFolder() override;
  int32_t CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                     const std::string& string44) override;
  int32_t CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33, int32_t string44) override;
  int32_t CallWindow2(std::string& string11, std::string& string22, std::string& string33, int32_t string44) override;

 private:
  void note(const std::string& line);
  std::shared_ptr<Recording> r_;
};

// Shows a text as the log does.
std::string shown(const std::string& text);

// Records events as lines: "ErrorCode 0 No error ", "Finished", "Progress 5",
// "Genre 1 " (flag, then the name). Hooks run after the line is recorded;
// progressHook may change the value the control gets back.
struct RecordingEvents : VekEncodeEvents {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> after;
  std::function<void(int32_t&)> progressHook;

  void ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) override;
  void Finished() override;
  void Progress(int32_t& ProgressAsLong) override;
  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override;

 private:
  void add(const std::string& line);
};

}  // namespace vek::control::test
