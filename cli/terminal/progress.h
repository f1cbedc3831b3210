// The progress display of an encode, fed with the control's Progress events
// and a clock, writing to one stream (stderr in the program).
//
//   Bar    on a terminal: one line redrawn in place,
//          "[##########--------------------]  33%  0:04  12.5x", and
//          "paused (space resumes)" in place of the speed while paused.
//   Lines  otherwise: one line per ten percent reached, "  30%  0:04  12.5x";
//          a jump over several tens prints each of them, so the lines of a
//          finished encode are always 10% to 100%.
//   Quiet  nothing.
//
// The time is the wall time since the start (m:ss, or h:mm:ss); the speed is
// the audio encoded per second of encoding, in multiples of real time, with
// paused spans left out. It is left out when the audio length is unknown.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace vek::cli {

enum class ProgressStyle { Bar, Lines, Quiet };

class ProgressRenderer {
 public:
  // `audioSeconds`: the length of the input, for the speed.
  ProgressRenderer(ProgressStyle style, std::ostream& out, std::optional<double> audioSeconds);

  // Times are seconds on one steady clock.
  void start(double now);
  // A Progress event of the running job, 0 to 99.
  void update(int percent, double now);
  void setPaused(bool paused, double now);
  // The job ended: with success the display goes to 100%; otherwise it stays
  // where it was. The Bar's line is ended, if one was drawn.
  void finish(bool succeeded, double now);

  bool paused() const { return paused_; }

 private:
  std::string status(int percent, double now) const;
  void drawBar(double now);

  ProgressStyle style_;
  std::ostream& out_;
  std::optional<double> audioSeconds_;
  double start_ = 0;
  double pausedSince_ = 0;
  double pausedTotal_ = 0;
  bool paused_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool drawn_ = false;  // Bar: a line is on the screen
  int percent_ = 0;
  int lastDecade_ = 0;  // Lines: the last ten percent printed
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string formatElapsed(double seconds);

}  // namespace vek::cli
