// See segment_worker.h.
#include "cli/split/segment_worker.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include <vek/messages.h>

#include "cli/encode/encode_run.h"
#include "cli/mp3/mp3_frames.h"
#include "cli/split/segment_job.h"

namespace vek::cli {

namespace {

// How often the worker looks at its MP3 file for the frames it must hold:
// often enough that a finished segment waits little, rarely enough to cost
// nothing (a look reads only what was added).
constexpr unsigned kCutPollMilliseconds = 4;

void report(const WorkerReport& r) {
  const std::string line = reportLine(r);
  // Straight to the socket, unbuffered: the process may end right after.
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = write(STDOUT_FILENO, line.data() + sent, line.size() - sent);
    if (n <= 0) return;  // the parent is gone; nobody hears it
    sent += static_cast<size_t>(n);
  }
}

// Reads standard input up to the first line break; what came after it stays
// in `rest`.
std::optional<std::string> readFirstLine(std::string& rest) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const size_t at = text.find('\n');
    if (at != std::string::npos) {
      rest = text.substr(at + 1);
      return text.substr(0, at);
    }
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    text.append(buffer, static_cast<size_t>(n));
  }
}

class Worker {
 public:
  Worker(const SegmentJob& job, std::string commands)
      : job_(job),
        commands_(std::move(commands)),
        count_(job.outputPath),
        loop_(g_main_loop_new(nullptr, FALSE)),
        run_(
            job.wavWindows, job.outputWindows, job.settings,
            [](int percent) {
              report({WorkerReport::Kind::Progress, percent, {}});
            },
            [this](const JobOutcome& o) { ended(o); }) {}
  ~Worker() {
    for (unsigned source : {inputSource_, cutSource_}) {
      if (source != 0) g_source_remove(source);
    }
    g_main_loop_unref(loop_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  int run() {
    run_.start();
    if (job_.paused) run_.setPaused(true);
    inputSource_ = g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 &Worker::onCommands, this);
    if (job_.cutAfterFrames > 0) cutSource_ = g_timeout_add(kCutPollMilliseconds, &Worker::onCutPoll, this);
    runCommands();
    if (!done_) g_main_loop_run(loop_);
    return 0;
  }

 private:
  void ended(const JobOutcome& o) {
    if (done_) return;
    report({WorkerReport::Kind::End, o.code, o.message});
    finish();
  }

  void finish() {
    done_ = true;
    g_main_loop_quit(loop_);
  }

  void cancel() {
    if (done_) return;
    run_.cancel();
    // The encode has stopped: its end is known without waiting for the
    // control's next tick.
    report({WorkerReport::Kind::End, kResultUserAbort, vek::resultMessage(kResultUserAbort)});
    finish();
  }

  static gboolean onCommands(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Worker*>(data);
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
    if (n <= 0) {
      // The parent has gone: no one will take this segment's frames.
      self->inputSource_ = 0;
      self->cancel();
      return G_SOURCE_REMOVE;
    }
    self->commands_.append(buffer, static_cast<size_t>(n));
    self->runCommands();
    return G_SOURCE_CONTINUE;
  }

  void runCommands() {
    for (size_t at; !done_ && (at = commands_.find('\n')) != std::string::npos;) {
      const std::string command = commands_.substr(0, at);
      commands_.erase(0, at + 1);
      if (command == "pause") run_.setPaused(true);
      if (command == "resume") run_.setPaused(false);
      if (command == "cancel") cancel();
    }
  }

  static gboolean onCutPoll(gpointer data) {
    auto* self = static_cast<Worker*>(data);
    if (self->done_ || self->count_.update() < self->job_.cutAfterFrames) return G_SOURCE_CONTINUE;
    // Every frame vek takes from this segment is in the file. The rest of
    // the encode is not needed: the process ends here, which stops the
    // engine's worker at once (a cancel would wait for its next look at the
    // flag, up to 50 ms), and the parent removes the files. SIGKILL rather
    // than _exit: no exit handler runs (a sanitizer's would report the
    // engine's thread, which nothing joins now).
    report({WorkerReport::Kind::Cut, 0, {}});
    raise(SIGKILL);
    return G_SOURCE_REMOVE;
  }

  const SegmentJob& job_;
  std::string commands_;
  GrowingStreamCount count_;
  GMainLoop* loop_;
  unsigned inputSource_ = 0;
  unsigned cutSource_ = 0;
  bool done_ = false;
  EncodeRun run_;  // last, so that it goes first
};

}  // namespace

int runSegmentWorker() {
  // Ctrl-C, a hangup and a SIGTERM sent to the process group reach the
  // workers too: the parent hears them and tells its workers what to do (a
  // worker dead of one would be a segment without a result). A worker whose
  // parent has gone sees its commands end and cancels.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(s, SIG_IGN);
  std::string rest;
  auto line = readFirstLine(rest);
  auto job = line ? segmentJobFromJson(*line) : std::nullopt;
  if (!job) return 2;
  const std::string refused =
      writeSegmentWav(kSegmentInputDescriptor, job->source, job->firstSample, job->sampleCount, job->wavPath);
  close(kSegmentInputDescriptor);
  if (!refused.empty()) {
    report({WorkerReport::Kind::Refused, 0, refused});
    return 0;
  }
  Worker worker(*job, rest);
  return worker.run();
}

}  // namespace vek::cli
