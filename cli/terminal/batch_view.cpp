// See batch_view.h.
#include "cli/terminal/batch_view.h"

#include <algorithm>
#include <cstdio>

#include "cli/terminal/progress.h"

namespace vek::cli {

namespace {

// Keeps a block of live lines at the bottom of a terminal while finished lines scroll away above
// it. Each event updates the counters or the map of running files, then redraw erases the old
// block and writes a new one from that state. Erasing relies on liveLines_ matching what was last
// written, so nothing else may write to the terminal between redraws.
constexpr int kBarWidth = 20;
constexpr std::size_t kNameWidth = 20;

// The name cut or padded to its column: the end of a long name says more
// than its start.
std::string column(const std::string& name) {
  // A longer name keeps its last 17 bytes after the dots, which fills the 20 exactly.
  if (name.size() > kNameWidth) return "..." + name.substr(name.size() - (kNameWidth - 3));
  return name + std::string(kNameWidth - name.size(), ' ');
}

}  // namespace

BatchView::BatchView(std::ostream& out, std::size_t files, std::optional<double> totalAudio, double now)
    : out_(out), files_(files), totalAudio_(totalAudio), start_(now) {}

void BatchView::started(std::size_t index, const std::string& name, std::optional<double> seconds, double now) {
  running_[index] = Running{name, seconds, 0, now, 0};
  redraw(now);
}

void BatchView::progress(std::size_t index, int percent, double now) {
  auto it = running_.find(index);
  // A late event for a file that has already ended is dropped and does not bring its line back.
  if (it == running_.end()) return;
  it->second.percent = std::clamp(percent, 0, 99);
  redraw(now);
}

void BatchView::finished(std::size_t index, const std::string& line, double now) {
  auto it = running_.find(index);
  if (it != running_.end()) {
    // The whole length counts as done, whatever percentage was last reported.
    if (it->second.seconds) audioDone_ += *it->second.seconds;
    running_.erase(it);
  }
  ++done_;
  redraw(now, line);
}

void BatchView::note(const std::string& line, double now) { redraw(now, line); }

void BatchView::setPaused(bool paused, double now) {
  if (paused == paused_) return;
  if (paused) {
    pausedSince_ = now;
  } else {
    pausedTotal_ += now - pausedSince_;
    for (auto& [index, r] : running_) {
      // A file started during the pause is charged only from its own start: paused at 10, started
      // at 12 and resumed at 15, it gets 3 seconds, not 5.
      r.pausedFor += now - std::max(pausedSince_, r.startedAt);
    }
  }
  paused_ = paused;
  redraw(now);
}

std::string BatchView::runningLine(const Running& r, double now) const {
  int filled = r.percent * kBarWidth / 100;
  char text[96];
  std::snprintf(text, sizeof text, "  [%s%s] %3d%%", std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, '-').c_str(), r.percent);
  std::string line = column(r.name) + text;
  double active = now - r.startedAt - r.pausedFor;
  // pausedFor holds only ended pauses, so the current one is subtracted here.
  if (paused_) active -= now - std::max(pausedSince_, r.startedAt);
  if (r.seconds && r.percent > 0 && active > 0.05) {
    std::snprintf(text, sizeof text, "  %.1fx", *r.seconds * r.percent / 100.0 / active);
    line += text;
  }
  return line;
}

std::string BatchView::overallLine(double now) const {
  double audio = audioDone_;
  for (const auto& [index, r] : running_) {
    if (r.seconds) audio += *r.seconds * r.percent / 100.0;
  }
  double elapsed = now - start_;
  std::string line = std::to_string(done_) + "/" + std::to_string(files_) + " files  " + formatElapsed(audio);
  if (totalAudio_) line += " of " + formatElapsed(*totalAudio_);
  line += " audio  " + formatElapsed(elapsed) + " elapsed";
  // Returns before the estimate, since pausedTotal_ does not yet include the pause under way.
  if (paused_) return line + "  paused (space resumes)";
  double active = elapsed - pausedTotal_;
  if (totalAudio_ && audio > 0 && active > 0) {
    // Assumes the rest runs at the average speed so far: 70 of 302 seconds of audio in 4 active
    // seconds leaves 4 * 232 / 70, about 13 seconds.
    line += "  " + formatElapsed(active * (*totalAudio_ - audio) / audio) + " left";
  }
  return line;
}

void BatchView::eraseLive() {
  if (liveLines_ == 0) return;
  out_ << '\r';
  // The cursor rests on the last live line, so it goes up one less than their number. A single
  // line needs no move, and a count of 0 would be taken as 1 by terminals.
  if (liveLines_ > 1) out_ << "\033[" << liveLines_ - 1 << 'A';
  out_ << "\033[J";
  liveLines_ = 0;
}

void BatchView::redraw(double now, const std::string& above) {
  eraseLive();
  if (!above.empty()) out_ << above << '\n';
  for (const auto& [index, r] : running_) out_ << runningLine(r, now) << '\n';
  // No newline here: eraseLive counts on the cursor staying on this line.
  out_ << overallLine(now);
  liveLines_ = running_.size() + 1;
  out_ << std::flush;
}

void BatchView::close() {
  eraseLive();
  out_ << std::flush;
}

}  // namespace vek::cli
