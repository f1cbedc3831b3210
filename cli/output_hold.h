// Holds the writer lock of a split encode's output from the moment its
// encoder lets go of it until vek has joined the stream into it.
//
// The closing segment's control writes the output file early in the run and
// is done with it long before the other segments are; the join writes the
// whole stream into it at the end. In between, the file must stay as busy
// as it is during one job, so that `vek tag set` or another encode is told
// it is in use rather than changing a file that vek is about to write.
// The hold waits until the encoder has the file (its writer lock is seen),
// then takes the lock the moment the encoder is done with it (looking every
// millisecond: its lock is gone and, for VBR, the info frame that
// libmp3lame writes last stands in front), and checks that the name still
// names the file the encoder wrote.
#pragma once

#include <sys/types.h>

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
  // the encode ends by writing its info frame (VBR).
  void watch(const std::string& posixPath, bool infoFrameToCome);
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

  std::string path_;
  unsigned source_ = 0;
  bool sawWriter_ = false;
  bool infoFrameToCome_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  vek::SharedFile file_;
};

}  // namespace vek::cli
