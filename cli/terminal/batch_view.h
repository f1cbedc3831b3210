// The terminal view of `vek batch`: above, one line per finished file as it
// finishes (the same lines vek prints off a terminal); below, drawn in place,
// one line per running file and an overall line:
//
//   [1/4] a.flac: encoded in 0:03
//   b.flac                [######--------------]  30%  14.2x
//   c.flac                [##------------------]  10%  13.9x
//   1/4 files  1:10 of 5:02 audio  0:04 elapsed  0:13 left
//
// Each redraw goes back to the first live line (\r, ESC [n A), clears to
// the end of the screen (ESC [J) and writes the lines again. Times are
// seconds on one steady clock, given by the caller.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace vek::cli {

class BatchView {
 public:
  // `totalAudio`: the length of all inputs, when every one is known.
  BatchView(std::ostream& out, std::size_t files, std::optional<double> totalAudio, double now);

  void started(std::size_t index, const std::string& name, std::optional<double> seconds, double now);
  void progress(std::size_t index, int percent, double now);
  // The file ended; `line` (without newline) goes above the live lines.
  void finished(std::size_t index, const std::string& line, double now);
  // A line of its own above the live lines ("paused (space resumes)").
  void note(const std::string& line, double now);
  void setPaused(bool paused, double now);
  // Removes the live lines; the finished ones stay.
  void close();

 private:
  struct Running {
    std::string name;
    std::optional<double> seconds;
    int percent = 0;
    double startedAt = 0;
    double pausedFor = 0;
  };

  void redraw(double now, const std::string& above = {});
  std::string runningLine(const Running& r, double now) const;
  std::string overallLine(double now) const;
  void eraseLive();

  std::ostream& out_;
  std::size_t files_;
  std::optional<double> totalAudio_;
  double start_;
  std::map<std::size_t, Running> running_;
  std::size_t done_ = 0;
  double audioDone_ = 0;  // of the finished files
  std::size_t liveLines_ = 0;
  bool paused_ = false;
  double pausedSince_ = 0;
  double pausedTotal_ = 0;
};

}  // namespace vek::cli
