// vek's hold on an encode's output, from before the job creates the file to
// vek's last write into it (the join of a split encode, the Info frame, the
// tags at encode time, the copy to standard output).
//
// Before the job starts, vek makes the file itself when it is missing (and
// any missing folder above it, as the engine would) or opens the one that is
// there, by the rules of shared folders (shared_folder.h), and takes the
// file's session lock (<vek/file_sharing.h>), which every vek tag command
// and every other vek encode asks for first. A new file is locked at a
// hidden name beside its own and only then moved to it, so that nothing can
// open it by its name before the lock is held. The engine's job then opens the
// same file for writing as always: its writer lock is another one and does
// not collide. From then until the claim is released, no vek tag command or
// encode gets in, whatever happens between the engine's close and vek's own
// writes; nothing has to watch the file.
//
// A job refused before it writes (its settings, its input) must leave
// nothing new behind: undoCreation() removes the file and folders that vek
// made, as long as the name still names them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <vek/file_sharing.h>

namespace vek::cli {

class OutputClaim {
 public:
  OutputClaim() = default;
  ~OutputClaim();
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;

  // Claims the output at `posixPath` (`shown` names it in messages). The
  // empty text when the claim is held, or when there is nothing vek could
  // hold (a folder or a FIFO at the name, a folder that refuses new files, a
  // file system without locks): the job then gives its own result. Else the
  // line (without "vek: ") that refuses the encode before anything changed.
  std::string claim(const std::string& posixPath, const std::string& shown);
  // The file that vek holds, opened for reading and writing with its writer
  // lock; a closed one when there is none or the name no longer names it.
  vek::SharedFile openForWriting() const;
  // After a write that put a new file under the name (an ID3v2 tag's
  // rewrite): the session of that file. False when another took it first.
  bool follow();
  // The job was refused before it wrote, or a cancelled split encode emptied
  // the output: the file (while empty) and folders vek made for it go again.
  void undoCreation();
  void release();

 private:
  bool namesHeldFile() const;
  void makeFolders(const std::string& folder);

  std::string path_;  // the final name, no link
  int fd_ = -1;       // on the file held, for its identity
  bool created_ = false;
  std::vector<std::string> madeFolders_;  // deepest last
  vek::FileSessionLock session_;
};

// True for the job results that mean the engine refused the job before it
// created its output.
bool refusedBeforeWriting(int32_t code);

}  // namespace vek::cli
