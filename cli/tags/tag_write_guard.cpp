// See tag_write_guard.h.
#include "cli/tags/tag_write_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <vek/file_sharing.h>
#include "cli/files/control_path.h"
#include "cli/tags/file_kind.h"

namespace vek::cli {
namespace {

// Examines a file before its tags are written, words the messages about it, and holds the session
// lock around the write. What depends on the folder or the hard links goes through targetOf first,
// because the rewrite lands on the file behind a symlink and not on the link. TagWriteSession
// expects begin before the first read of the tags and follow after a write that may have replaced
// the file.
constexpr std::size_t kTrailer = 128;
constexpr int64_t kBlock = 4096;

// "/music/a.mp3" gives "/music", "/a.mp3" gives "/" rather than an empty string, and a bare
// "a.mp3" gives ".".
std::string folderOf(const std::string& posix) {
  const auto slash = posix.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : posix.substr(0, slash);
}

// The file the user named, symlinks followed: the one that is rewritten.
std::string targetOf(const std::string& posixPath) { return vek::resolveSymlinks(physicalPath(posixPath)); }

}  // namespace

bool TagWriteSession::begin() {
  // Tested before the session lock is requested, so a refusal here leaves no lock held.
  if (vek::fileBeingWritten(path_)) return false;
  return lock_.acquire(path_) != vek::SessionLockResult::InUse;
}

bool TagWriteSession::follow() {
  // The lock taken earlier may belong to a file the name no longer means, so it is given up before
  // the name is locked again.
  lock_.release();
  return lock_.acquire(path_) != vek::SessionLockResult::InUse;
}

std::string inUseLine(const std::string& posixPath, DoneBefore done) {
  std::string line = "vek: '" + posixPath + "' is in use: another program of yours holds it for writing; ";
  switch (done) {
    case DoneBefore::Nothing: line += "the file is unchanged; try again when it is done"; break;
    case DoneBefore::Id3v2Tag:
      line += "its ID3v2 tag is done, its ID3v1 tag is not: run the command again with --v1 when that program is done";
      break;
    case DoneBefore::Encode: line += "try again when it is done"; break;
  }
  return line + "\n";
}

std::string inUseHint(const std::string& posixPath, DoneBefore done) {
  if (!vek::fileBeingWritten(posixPath)) return {};
  return inUseLine(posixPath, done);
}

std::vector<std::string> inPlaceRewriteWarnings(const std::string& posixPath, bool wholeFile) {
  const std::string target = targetOf(posixPath);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::string what = wholeFile ? "the whole file" : "its ID3v1 trailer";
  const std::string risk =
      ", which is not crash-safe: if vek is killed or the system fails meanwhile, the file can be "
      "left neither old nor new";
  std::vector<std::string> warnings;
  // At most one warning results: with several links the file is rewritten in place whatever the
  // folder allows, so the folder is tested only for a single link.
  if (st.st_nlink > 1) {
    warnings.push_back("'" + posixPath + "' has " + std::to_string(st.st_nlink) + " hard links; to keep them, " + what +
                       " is rewritten in place" + risk);
  } else if (::access(folderOf(target).c_str(), W_OK | X_OK) != 0) {
    warnings.push_back("the folder " + folderOf(target) + " does not let vek make a file beside '" + posixPath +
                       "', so " + what + " is rewritten in place" + risk);
  }
  return warnings;
}

// Both look only at regular files: opening a FIFO would wait for its writer.
bool id3v1WriteRewrites(const std::string& posixPath) {
  if (!isRegularFile(posixPath)) return false;
  std::ifstream in(posixPath, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const int64_t length = in.tellg();
  // Keeps the seek below from going before the start of the file.
  if (length < static_cast<int64_t>(kTrailer)) return false;
  char tag[3] = {};
  in.seekg(length - static_cast<int64_t>(kTrailer));
  in.read(tag, 3);
  const bool hadTrailer = in && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
  const int64_t at = hadTrailer ? length - static_cast<int64_t>(kTrailer) : length;
  // The first and last byte of the trailer must fall in the same block. Without an old trailer, a
  // length of 4000 puts them at 4000 and 4127, in blocks 0 and 1, so the result is true; a length
  // of 4096 gives 4096 and 4223, both in block 1.
  return at / kBlock != (at + static_cast<int64_t>(kTrailer) - 1) / kBlock;
}

bool startsWithId3v2(const std::string& posixPath) {
  if (!isRegularFile(posixPath)) return false;
  std::ifstream in(posixPath, std::ios::binary);
  char magic[3] = {};
  in.read(magic, 3);
  return in && magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3';
}

void removeLeftoverTemporaries(const std::string& posixPath) {
  vek::removeStaleTemporaries(folderOf(targetOf(posixPath)));
}

}  // namespace vek::cli
