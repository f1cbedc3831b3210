// What vek does around the writes of `tag set` and `tag remove`, beyond the
// control's own checks:
// - it removes from the file's folder the hidden temporaries that killed vek
//   processes left beside their targets;
// - it holds the file's session lock (share_mode.h) from its first read of
//   the tags to its last write, so that of two tag commands on one file the
//   second is refused at once instead of writing back tags read before the
//   first one's edit;
// - it warns before a rewrite that cannot be crash-safe: a file with other
//   hard links, or in a folder where no file can be made beside it, is
//   rewritten in place to keep the links and the folder as they are.
#pragma once

#include <string>
#include <vector>

#include <vek/file_sharing.h>

namespace vek::cli {

class TagWriteSession {
 public:
  explicit TagWriteSession(std::string posixPath) : path_(std::move(posixPath)) {}

  // False when another program writes the file or holds its session; then
  // nothing was read or written. A file that cannot be opened for writing
  // is not locked, and the control gives its own result.
  bool begin();
  // After a write that may have put a new file under the name: holds the
  // session of the file the name means now. False when another program took
  // it in between.
  bool follow();

 private:
  std::string path_;
  vek::FileSessionLock lock_;
};

// What vek had done to a file when it found the file in use, for the line
// that says so: nothing yet; the ID3v2 tag of a tag command that does both
// tags; an encode, which may have written part of it.
enum class DoneBefore { Nothing, Id3v2Tag, Encode };

// The line vek prints after a tag command's or an encode's failure while
// another program writes the file: "vek: 'f' is in use ...". Only the
// user's own programs take the locks (share modes), so that is all it can
// say of the holder. Empty when no other program holds the file's writer
// lock.
std::string inUseHint(const std::string& posixPath, DoneBefore done);
// The same line, unconditionally, for a refusal of the writer or session lock.
std::string inUseLine(const std::string& posixPath, DoneBefore done);

// The warnings for a rewrite of the file in place: one line each, without
// "vek: warning: ". `wholeFile`: the ID3v2 tag's rewrite of the whole file;
// otherwise an ID3v1 trailer that straddles two 4096-byte blocks, the only
// trailer write that is not made in place anyway.
std::vector<std::string> inPlaceRewriteWarnings(const std::string& posixPath, bool wholeFile);

// True when writing an ID3v1 trailer to the file would rewrite it (the
// trailer would straddle two 4096-byte blocks of the file).
bool id3v1WriteRewrites(const std::string& posixPath);

// True when the file starts with an ID3v2 tag, which removing rewrites it.
bool startsWithId3v2(const std::string& posixPath);

// Removes the leftover temporaries of ended processes from the folder of a
// file.
void removeLeftoverTemporaries(const std::string& posixPath);

}  // namespace vek::cli
