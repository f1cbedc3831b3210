// See segment_process.h.
#include "cli/split/segment_process.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vek::cli {

namespace {

// A descriptor number above the standard ones and the input's place in the
// worker, close-on-exec, so that the spawn's own moves cannot collide.
int highDescriptor(int fd) {
  if (fd < 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return moved;
}

std::string describeExit(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

}  // namespace

SegmentProcess::SegmentProcess(SegmentJob job, ProgressFn onProgress, EndFn onEnd)
    : job_(std::move(job)), onProgress_(std::move(onProgress)), onEnd_(std::move(onEnd)) {}

SegmentProcess::~SegmentProcess() {
  if (outputSource_ != 0) g_source_remove(outputSource_);
  if (exitSource_ != 0) g_source_remove(exitSource_);
  if (endSource_ != 0) g_source_remove(endSource_);
  if (pid_ > 0 && !exitStatus_) {
    // Gone before its worker ended (vek is ending): nothing may still write
    // into the files that are about to be removed.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (toWorker_ >= 0) close(toWorker_);
}

std::string SegmentProcess::start(int inputFd) {
  // One socket both ways: the worker's standard input and output. A socket,
  // not a pipe, so that a report to a worker that died fails with EPIPE
  // rather than raising SIGPIPE here.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::string("cannot make a socket for a segment's worker: ") + std::strerror(errno);
  }
  const int mine = highDescriptor(ends[0]);
  const int theirs = highDescriptor(ends[1]);
  const int input = fcntl(inputFd, F_DUPFD_CLOEXEC, 10);
  auto closeAll = [&] {
    for (int fd : {mine, theirs, input}) {
      if (fd >= 0) close(fd);
    }
  };
  if (mine < 0 || theirs < 0 || input < 0) {
    closeAll();
    return std::string("cannot make a socket for a segment's worker: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, input, kSegmentInputDescriptor);
  // The worker is this very program, whatever its name means by now.
  char program[] = "/proc/self/exe";
  char name[] = "vek";
  std::string argument = kSegmentWorkerArgument;
  char* argv[] = {name, argument.data(), nullptr};
  const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(theirs);
  close(input);
  if (spawned != 0) {
    pid_ = -1;
    close(mine);
    return std::string("cannot start a segment's worker: ") + std::strerror(spawned);
  }
  toWorker_ = mine;
  fromWorker_ = mine;
  fcntl(fromWorker_, F_SETFL, fcntl(fromWorker_, F_GETFL) | O_NONBLOCK);
  outputSource_ = g_unix_fd_add(fromWorker_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                reinterpret_cast<GUnixFDSourceFunc>(&SegmentProcess::onOutput), this);
  exitSource_ = g_child_watch_add(pid_, reinterpret_cast<GChildWatchFunc>(&SegmentProcess::onExit), this);
  send(toJsonLine(job_));
  return {};
}

void SegmentProcess::send(const std::string& line) {
  if (toWorker_ < 0) return;
  // A worker that has ended reads nothing more: what it missed does not matter.
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(toWorker_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The descriptor is non-blocking for reading; a full buffer (never
      // with lines this short) is waited out.
      g_usleep(1000);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void SegmentProcess::setPaused(bool paused) { send(paused ? "pause\n" : "resume\n"); }

void SegmentProcess::cancel() { send("cancel\n"); }

int SegmentProcess::onOutput(int, unsigned, void* data) {
  auto* self = static_cast<SegmentProcess*>(data);
  self->readReports();
  if (!self->outputClosed_) return G_SOURCE_CONTINUE;
  self->outputSource_ = 0;
  self->endIfDone();
  return G_SOURCE_REMOVE;
}

void SegmentProcess::readReports() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fromWorker_, buffer, sizeof buffer);
    if (n > 0) {
      partial_.append(buffer, static_cast<size_t>(n));
      for (size_t at; (at = partial_.find('\n')) != std::string::npos;) {
        const std::string line = partial_.substr(0, at);
        partial_.erase(0, at + 1);
        handle(line);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    outputClosed_ = true;  // the end, or an error that ends it too
    return;
  }
}

void SegmentProcess::handle(const std::string& line) {
  auto report = parseReportLine(line);
  if (!report || end_) return;
  switch (report->kind) {
    case WorkerReport::Kind::Progress:
      if (onProgress_) onProgress_(report->number);
      break;
    case WorkerReport::Kind::Cut: end_ = SegmentEnd{{0, ""}, true, false}; break;
    case WorkerReport::Kind::End: end_ = SegmentEnd{{report->number, report->message}, false, false}; break;
    case WorkerReport::Kind::Refused: end_ = SegmentEnd{{0, report->message}, false, true}; break;
  }
}

void SegmentProcess::onExit(pid_t, int status, void* data) {
  auto* self = static_cast<SegmentProcess*>(data);
  self->exitSource_ = 0;
  self->exitStatus_ = status;
  self->endIfDone();
}

void SegmentProcess::endIfDone() {
  // Both the last report and the process's end: only then may the files it
  // wrote be read, changed or removed.
  if (!outputClosed_ || !exitStatus_ || delivered_) return;
  delivered_ = true;
  close(toWorker_);
  toWorker_ = fromWorker_ = -1;
  SegmentEnd end = end_.value_or(SegmentEnd{
      {255, "a segment's encoder process ended without a result (" + describeExit(*exitStatus_) + ")"}, false, false});
  lastEnd_ = end;
  // From an idle callback: the caller may destroy this object.
  endSource_ = g_idle_add(&SegmentProcess::deliverEnd, this);
}

int SegmentProcess::deliverEnd(void* data) {
  auto* self = static_cast<SegmentProcess*>(data);
  self->endSource_ = 0;
  // The call may destroy *self: keep what it needs.
  EndFn onEnd = self->onEnd_;
  const SegmentEnd end = self->lastEnd_;
  onEnd(end);
  return G_SOURCE_REMOVE;
}

}  // namespace vek::cli
