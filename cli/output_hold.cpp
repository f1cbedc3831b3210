// See output_hold.h.
#include "cli/output_hold.h"

#include <glib.h>
#include <sys/stat.h>

#include "cli/mp3_frames.h"

namespace vek::cli {

namespace {

constexpr unsigned kPollMilliseconds = 1;

}  // namespace

OutputHold::~OutputHold() { release(); }

void OutputHold::watch(const std::string& posixPath, bool infoFrameToCome, std::function<void()> onHeld) {
  release();
  path_ = posixPath;
  infoFrameToCome_ = infoFrameToCome;
  sawWriter_ = false;
  onHeld_ = std::move(onHeld);
  source_ = g_timeout_add(kPollMilliseconds, &OutputHold::onPoll, this);
}

int OutputHold::onPoll(void* data) {
  auto* self = static_cast<OutputHold*>(data);
  if (self->poll()) return G_SOURCE_CONTINUE;
  self->source_ = 0;
  return G_SOURCE_REMOVE;
}

// True to look again.
bool OutputHold::poll() {
  struct stat st {};
  const bool exists = stat(path_.c_str(), &st) == 0;
  // While a writer holds the file, the file it holds is the one to take
  // over.
  if (vek::fileBeingWritten(path_)) {
    if (exists) sawWriter(st);
    return true;
  }
  // Before the encoder has its lock, an open here would take the file from
  // it (an old file of that name, say): first see it held. A file system
  // that keeps no locks never shows a writer: there is nothing to hold, and
  // the closing segment must not wait for one.
  if (!sawWriter_) {
    if (exists && !locksKept()) announceHeld();
    return true;
  }
  // A VBR encode lets go of the file once its frames are written, then
  // writes its info frame over the placeholder in front of them.
  if (infoFrameToCome_ && !startsWithInfoFrame()) return true;
  file_ = vek::SharedFile::open(path_, vek::SharedFile::Mode::ReadWriteExisting);
  return !file_.isOpen();  // taken by another writer in between: look again
}

void OutputHold::sawWriter(const struct stat& st) {
  if (!sawWriter_ || st.st_dev != device_ || st.st_ino != inode_) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // Whoever else holds the session (a host's own read-modify-write, say)
    // meets the encoder's writer lock anyway; the encode does not wait.
    session_.acquire(path_);
  }
  sawWriter_ = true;
  announceHeld();
}

bool OutputHold::locksKept() const {
  vek::FileSessionLock probe;
  return probe.acquire(path_) != vek::SessionLockResult::Unsupported;
}

void OutputHold::announceHeld() {
  if (!onHeld_) return;
  const std::function<void()> held = std::move(onHeld_);
  onHeld_ = nullptr;
  held();
}

bool OutputHold::startsWithInfoFrame() const {
  vek::SharedFile file = vek::SharedFile::open(path_, vek::SharedFile::Mode::Read);
  if (!file.isOpen()) return false;
  FrameReader reader(file);
  auto frame = reader.next();
  return frame && !infoTagName(*frame).empty();
}

// The file held is the one the encoder wrote, and the name still names it.
bool OutputHold::sameAsSeen() const {
  struct stat held {
  }, named{};
  return file_.isOpen() && fstat(file_.fd(), &held) == 0 && stat(path_.c_str(), &named) == 0 &&
         held.st_dev == device_ && held.st_ino == inode_ && named.st_dev == device_ && named.st_ino == inode_;
}

vek::SharedFile& OutputHold::take() {
  if (source_ != 0) {
    g_source_remove(source_);
    source_ = 0;
  }
  if (!file_.isOpen()) {
    // The encoder came and went between two looks (or never came): the
    // file as it is now.
    file_ = vek::SharedFile::open(path_, vek::SharedFile::Mode::ReadWriteExisting);
    if (file_.isOpen() && !sawWriter_) return file_;
  }
  if (!sameAsSeen()) file_ = vek::SharedFile();
  return file_;
}

void OutputHold::release() {
  if (source_ != 0) {
    g_source_remove(source_);
    source_ = 0;
  }
  onHeld_ = nullptr;
  file_ = vek::SharedFile();
  session_.release();
}

}  // namespace vek::cli
