// See progress.h.
#include "cli/terminal/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vek::cli {

namespace {
// Turns percentages and clock readings into a redrawn bar or a series of lines. start must come
// first, as update and finish do nothing without it, and after finish further calls change nothing
// on the screen. The status text is shared by both styles, while percent_ serves the bar and
// lastDecade_ the lines.
constexpr int kBarWidth = 30;
}

std::string formatElapsed(double seconds) {
  // Rounds down and turns a negative time into 0:00; 3725.9 becomes 1:02:05.
  long total = std::max(0L, static_cast<long>(std::floor(seconds)));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

ProgressRenderer::ProgressRenderer(ProgressStyle style, std::ostream& out, std::optional<double> audioSeconds)
    : style_(style), out_(out), audioSeconds_(audioSeconds) {}

void ProgressRenderer::start(double now) {
  start_ = now;
  started_ = true;
}

std::string ProgressRenderer::status(int percent, double now) const {
  char text[64];
  std::snprintf(text, sizeof text, "%3d%%  %s", percent, formatElapsed(now - start_).c_str());
  std::string s = text;
  if (paused_) return s + "  paused (space resumes)";
  double active = now - start_ - pausedTotal_;
  // The lower bound on active time avoids a division by zero and wild figures at the start. With
  // 200 seconds of audio, 50% after 8 active seconds gives 12.5x.
  if (audioSeconds_ && percent > 0 && active > 0.05) {
    std::snprintf(text, sizeof text, "  %.1fx", *audioSeconds_ * percent / 100.0 / active);
    s += text;
  }
  return s;
}

void ProgressRenderer::drawBar(double now) {
  int filled = percent_ * kBarWidth / 100;
  // \r returns to the start of the line; \033[K clears what a longer earlier
  // status left behind.
  drawn_ = true;
  out_ << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '-') << "] " << status(percent_, now)
       << "\033[K" << std::flush;
}

void ProgressRenderer::update(int percent, double now) {
  if (!started_ || finished_ || style_ == ProgressStyle::Quiet) return;
  // 100 is left for finish, so a bar or line showing it means the job succeeded.
  percent_ = std::clamp(percent, 0, 99);
  if (style_ == ProgressStyle::Bar) {
    drawBar(now);
    return;
  }
  // From lastDecade_ 10, an update to 35 prints 20 and 30; a repeated or lower percentage prints
  // nothing.
  for (int decade = lastDecade_ + 10; decade <= percent_; decade += 10) {
    out_ << status(decade, now) << '\n';
    lastDecade_ = decade;
  }
  out_ << std::flush;
}

void ProgressRenderer::setPaused(bool paused, double now) {
  if (paused == paused_ || finished_) return;
  if (paused) {
    pausedSince_ = now;
  } else {
    pausedTotal_ += now - pausedSince_;
  }
  paused_ = paused;
  if (style_ == ProgressStyle::Bar && started_) drawBar(now);
}

void ProgressRenderer::finish(bool succeeded, double now) {
  if (!started_ || finished_) return;
  if (paused_) {
    // Closes an open pause, so that the final status shows the speed and leaves the paused span
    // out of it.
    pausedTotal_ += now - pausedSince_;
    paused_ = false;
  }
  finished_ = true;
  if (style_ == ProgressStyle::Quiet) return;
  if (style_ == ProgressStyle::Bar) {
    // A job refused at once leaves no bar behind.
    if (!succeeded && !drawn_) return;
    if (succeeded) percent_ = 100;
    drawBar(now);
    out_ << '\n' << std::flush;
    return;
  }
  if (succeeded) {
    // Prints the tens not yet shown: after 70 come 80, 90 and 100.
    for (int decade = lastDecade_ + 10; decade <= 100; decade += 10) {
      out_ << status(decade, now) << '\n';
      lastDecade_ = decade;
    }
    out_ << std::flush;
  }
}

}  // namespace vek::cli
