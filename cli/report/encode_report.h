// The result of one finished file as `vek encode --json` and `vek batch
// --json` print it: one JSON object on one line,
//   {"input": "a.flac", "output": "out/a.mp3", "audio_seconds": 12.5,
//    "wall_seconds": 0.84, "speed": 14.9, "code": 0, "message": "No error "}
// `code` and `message` are the control's number and message; a failure that
// vek finds itself before the control is reached (an input libsndfile cannot
// read) has 102, the number the engine gives an input it cannot take, with
// vek's message. Lengths and speed are null when unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

struct FileResult {
  std::string input;
  std::string output;
  std::optional<double> audioSeconds;
  double wallSeconds = 0;
  int32_t code = 0;
  std::string message;
};

// The JSON line, with its newline.
std::string jsonLine(const FileResult& result);

}  // namespace vek::cli
