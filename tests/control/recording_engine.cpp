// A recording engine library for the control's tests: exports interface1,
// appends one line per command it receives to the file named by
// $VEK_RECORDING_LOG, and answers from $VEK_RECORDING_SCRIPT.
//
// Log line: the file name this copy was loaded from, a tab, the command and
// its arguments as the command table gives their kinds:
//   bitrate 128                  a number
//   getid3v1 'Z:\a.mp3'          a text
//   passfiles 'in' 'out'         two texts
//   v1Title [300 blanks]         an answer buffer (its text when not blanks)
//   generategenre [300 blanks] #5  the buffer and the index in the fourth word
//   intreturn                    no arguments used
//
// Script: "name=answer;name=answer;...". For a buffer command the answer is
// the text written into the buffer; for any other command a comma-separated
// list of results, one per call in turn, the last one repeating. Commands
// without an answer return 0.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

const std::set<std::string> kNumberCommands = {"bitrate",     "vbr",           "stereomode", "quality",
                                               "intpriority", "vbrmaxbitrate", "wv1Genre",   "wv1Track"};
const std::set<std::string> kTextCommands = {
    "getid3v1",         "setid3v1",     "removeid3v1", "getid3v2",     "setid3v2",          "definetempfolder",
    "remove_id3v2_tag", "wv1Title",     "wv1Artist",   "wv1Album",     "wv1Year",           "wv1Comment",
    "wv2Track",         "wv2Title",     "wv2Artist",   "wv2Album",     "wv2Year",           "wv2Genre",
    "wv2Comment",       "wv2EncodedBy", "wv2URL",      "wv2Copyright", "wv2OriginalArtist", "wv2Composer"};
const std::set<std::string> kBufferCommands = {
    "v1Title",   "v1Artist",    "v1Album",  "v1Year",      "v1Comment",        "generategenre",
    "v2Track",   "v2Title",     "v2Artist", "v2Album",     "v2Year",           "v2Genre",
    "v2Comment", "v2EncodedBy", "v2URL",    "v2Copyright", "v2OriginalArtist", "v2Composer"};

// Calls answered so far, per command: the state of this loaded copy.
std::map<std::string, size_t> gCalls;

std::string loadedFrom() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loadedFrom), &info) == 0 || info.dli_fname == nullptr) return "?";
  // A deployed copy is loaded through its descriptor: name the file behind it.
  char behind[4096];
  const ssize_t n = ::readlink(info.dli_fname, behind, sizeof behind - 1);
  const std::string name = n > 0 ? std::string(behind, static_cast<size_t>(n)) : std::string(info.dli_fname);
  return name.substr(name.rfind('/') + 1);
}

std::string answerFor(const std::string& command) {
  const char* script = std::getenv("VEK_RECORDING_SCRIPT");
  if (script == nullptr) return "";
  const std::string all = script;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string entry = all.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && entry.substr(0, eq) == command) return entry.substr(eq + 1);
    start = end + 1;
  }
  return "";
}

int32_t nextResult(const std::string& command) {
  const std::string list = answerFor(command);
  if (list.empty()) return 0;
  const size_t turn = gCalls[command]++;
  size_t start = 0;
  for (size_t i = 0; i < turn; ++i) {
    const size_t comma = list.find(',', start);
    if (comma == std::string::npos) break;  // the last one repeats
    start = comma + 1;
  }
  return static_cast<int32_t>(std::strtol(list.c_str() + start, nullptr, 10));
}

std::string describeBuffer(const char* buffer) {
  const size_t n = std::strlen(buffer);
  if (n > 0 && std::strspn(buffer, " ") == n) return "[" + std::to_string(n) + " blanks]";
  return "'" + std::string(buffer) + "'";
}

void log(const std::string& line) {
  const char* path = std::getenv("VEK_RECORDING_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\t%s\n", loadedFrom().c_str(), line.c_str());
    std::fclose(f);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(const char* command, intptr_t a1, intptr_t a2,
                                                                     intptr_t a3) {
  const std::string c = command;
  const auto text = [](intptr_t word) { return "'" + std::string(reinterpret_cast<const char*>(word)) + "'"; };
  if (kNumberCommands.count(c)) {
    log(c + " " + std::to_string(static_cast<int32_t>(a1)));
  } else if (kTextCommands.count(c)) {
    log(c + " " + text(a1));
  } else if (c == "passfiles") {
    log(c + " " + text(a1) + " " + text(a2));
  } else if (kBufferCommands.count(c)) {
    char* buffer = reinterpret_cast<char*>(a1);
    log(c + " " + describeBuffer(buffer) +
        (c == "generategenre" ? " #" + std::to_string(static_cast<int32_t>(a3)) : ""));
    std::string answer = answerFor(c);
    if (c == "generategenre") answer += std::to_string(static_cast<int32_t>(a3));
    std::memcpy(buffer, answer.c_str(), answer.size() + 1);
    return 0;
  } else {
    log(c);
  }
  return nextResult(c);
}
