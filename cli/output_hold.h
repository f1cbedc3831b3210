// Holds a split encode's output, from the moment the closing segment's
// encoder has created it until vek has joined the stream into it.
//
// The closing segment's control writes the output file early in the run and
// is done with it long before the other segments are; the join writes the
// whole stream into it at the end. In between, the file must stay as busy
// as it is during one job, so that `vek tag set` or another encode is told
// it is in use rather than changing a file that vek is about to write.
//
// Two locks do that (platform share modes: the writer range and the session
// byte). The moment the hold sees the encoder's writer lock, it takes the
// file's session lock, which the encoder does not touch and every vek tag
// command asks for first: from then on no vek tag command gets in, however
// late vek's main loop comes round again. The closing segment waits, paused,
// until then (see `watch`). When the encoder is done with the file (its lock
// gone and, for VBR, the info frame that libmp3lame writes last in front),
// the hold takes the writer lock too, looking every millisecond, for
// programs that only ask for that one, and checks that the name still names
// the file the encoder wrote.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include <vek/file_sharing.h>

namespace vek::cli {

class OutputHold {
 public:
  OutputHold() = default;
  ~OutputHold();
  OutputHold(const OutputHold&) = delete;
  OutputHold& operator=(const OutputHold&) = delete;

  // Starts looking at `posixPath` from the main loop; `infoFrameToCome`:
  // the encode ends by writing its info frame (VBR). `onHeld` is called
  // once, when the encoder's file is seen and its session lock taken (or
  // found not to be had: taken by another, or a file system without locks).
  void watch(const std::string& posixPath, bool infoFrameToCome, std::function<void()> onHeld);
  // The encoder's job has ended: takes the lock now if it is not held yet.
  // The file (open for reading and writing, locked), or a closed one when
  // it is missing, another open holds it, or it is no longer the file the
  // encoder wrote.
  vek::SharedFile& take();
  // Lets the file go (and stops looking).
  void release();

 private:
  static int onPoll(void* self);
  bool poll();
  bool sameAsSeen() const;
  bool startsWithInfoFrame() const;
  void sawWriter(const struct stat& st);
  bool locksKept() const;
  void announceHeld();

  std::string path_;
  unsigned source_ = 0;
  bool sawWriter_ = false;
  bool infoFrameToCome_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::function<void()> onHeld_;
  vek::FileSessionLock session_;  // of the file (device_, inode_)
  vek::SharedFile file_;
};

}  // namespace vek::cli
