// The recording stand-in for the host objects, and the recording event sink.
#include "tests/control/recording_link.h"

#include <glib.h>

#include <algorithm>

namespace vek::control::test {

std::string shown(const std::string& text) {
  // The empty text is tested first because find_first_not_of gives npos for it too, and it would
  // be logged as "<0 blanks>".
  if (!text.empty() && text.find_first_not_of(' ') == std::string::npos) {
    return "<" + std::to_string(text.size()) + " blanks>";
  }
  return text;
}

int32_t Recording::next(const std::string& command) {
  auto it = results.find(command);
  // An empty list counts as no answer; front() on it would be undefined.
  if (it == results.end() || it->second.empty()) return 0;
  const int32_t value = it->second.front();
  // Drops the answer just given unless it is the last: a list of 5, 7 answers 5, 7, 7 and so on.
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return value;
}

std::vector<std::string> Recording::linesStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  std::copy_if(log.begin(), log.end(), std::back_inserter(out),
               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return out;
}

void RecordingLink::note(const std::string& line) {
  // The line is stored before the hook runs, so it stays in the log even when the hook throws.
  r_->log.push_back(line);
  if (r_->before) r_->before(line);
}

void RecordingLink::initEngine() { note("init engine"); }
void RecordingLink::initEncoder() { note("init encoder"); }

bool RecordingLink::engineLoaded() {
  // The hook runs before the flag is read, so it can change the answer to this very call.
  note("loaded?");
  return r_->loaded;
}

void RecordingLink::deinitEngine() {
  note("deinit");
  // initEngine does not set this back, so the engine counts as unloaded until a test sets loaded
  // itself.
  r_->loaded = false;
}

// Leaves no log line, unlike the other calls.
std::string RecordingLink::deployFolder() { return r_->deployFolder; }

int32_t RecordingLink::CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                                  const std::string& string44) {
  note("CallWindow " + string11 + " " + shown(string22) + "|" + shown(string33) + "|" + shown(string44));
  return r_->next(string11);
}

int32_t RecordingLink::CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33,
                                      int32_t string44) {
  note("CallWindowLONG " + string11 + " " + std::to_string(string22) + " " + std::to_string(string33) + " " +
       std::to_string(string44));
  return r_->next(string11);
}

int32_t RecordingLink::CallWindow2(std::string& string11, std::string& string22, std::string& string33,
                                   int32_t string44) {
  // Logs string22 as it came in, before a scripted text replaces it. Without a scripted text the
  // caller's buffer stays as it was.
  note("CallWindow2 " + string11 + " " + shown(string22) + "|" + shown(string33) + " " + std::to_string(string44));
  auto text = r_->texts.find(string11);
  if (text != r_->texts.end()) string22 = text->second;
  return r_->next(string11);
}

void RecordingEvents::add(const std::string& line) {
  lines.push_back(line);
  if (after) after(line);
}

void RecordingEvents::ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) {
  add("ErrorCode " + std::to_string(ErrorNumber) + " " + ErrorDescription);
  // Whatever a handler leaves here must not matter to the control.
  ErrorNumber = -77;
  ErrorDescription = "changed";
}

void RecordingEvents::Finished() { add("Finished"); }

void RecordingEvents::Progress(int32_t& ProgressAsLong) {
  // Does not go through add(), because progressHook has to run between recording and after. The
  // line keeps the value the control sent, even if the hook changes it.
  const std::string line = "Progress " + std::to_string(ProgressAsLong);
  lines.push_back(line);
  if (progressHook) progressHook(ProgressAsLong);
  if (after) after(line);
}

void RecordingEvents::ID3v1GenreList(bool& ClearFlag, std::string& Genre) {
  // The line is built from the values passed in. Both are then altered, so a control that read
  // them back for its next genre would show it in later lines.
  add(std::string("Genre ") + (ClearFlag ? "1 " : "0 ") + Genre);
  ClearFlag = !ClearFlag;
  Genre = "changed";
}

}  // namespace vek::control::test
