// See output_claim.h.
#include "cli/files/output_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <vek/result_codes.h>
#include "cli/files/control_path.h"
#include "cli/io/shared_folder.h"

namespace vek::cli {
namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputClaim::~OutputClaim() { release(); }

// The folders above the output that do not exist yet, made from the top
// down as the engine makes them; the engine itself refuses the job when the
// path is one it cannot take, and undoCreation() removes them again.
void OutputClaim::makeFolders(const std::string& folder) {
  std::vector<std::string> missing;
  struct stat st {};
  for (std::string level = folder; !level.empty() && level != "/" && level != "." && ::lstat(level.c_str(), &st) != 0;
       level = folderOf(level)) {
    if (errno != ENOENT) return;
    missing.push_back(level);
  }
  std::reverse(missing.begin(), missing.end());
  for (const std::string& level : missing) {
    if (::mkdir(level.c_str(), 0777) != 0) return;
    madeFolders_.push_back(level);
  }
}

std::string OutputClaim::claim(const std::string& posixPath, const std::string& shown) {
  release();
  const std::string physical = physicalPath(posixPath);
  path_ = physical;
  // A new file is locked before it shows under its name, so that no
  // command can take it between its creation and the lock.
  vek::SessionLockResult held = vek::SessionLockResult::Unsupported;
  auto lockNew = [&](const std::string& hidden) { held = session_.acquire(hidden); };
  OutputOpen out = openOutputFile(physical, shown, lockNew);
  if (out.fd < 0 && out.refusal.empty() && out.error == ENOENT) {
    makeFolders(folderOf(out.path));
    out = openOutputFile(physical, shown, lockNew);
  }
  if (!out.refusal.empty() || out.fd < 0) {
    session_.release();
    undoCreation();  // folders made for nothing
    return out.refusal;
  }
  path_ = out.path;
  fd_ = out.fd;
  created_ = out.created;
  if (!created_) {
    session_.release();  // taken on a new file that another made first
    held = session_.acquire(path_);
  }
  if (held == vek::SessionLockResult::InUse || (held == vek::SessionLockResult::Locked && !namesHeldFile())) {
    // Another vek command got to the file first (perhaps the very file
    // made here a moment ago): it is theirs now, and stays.
    release();
    return "'" + shown +
           "' is in use: another vek command (an encode or a tag command) is writing it; the encode has not "
           "started; try again when it is done";
  }
  return {};
}

bool OutputClaim::namesHeldFile() const {
  struct stat named {
  }, held{};
  return fd_ >= 0 && ::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && sameFile(named, held);
}

vek::SharedFile OutputClaim::openForWriting() const {
  vek::SharedFile file = vek::SharedFile::open(path_, vek::SharedFile::Mode::ReadWriteExisting);
  if (!file.isOpen() || fd_ < 0) return file;
  struct stat opened {
  }, held{};
  if (::fstat(file.fd(), &opened) != 0 || ::fstat(fd_, &held) != 0 || !sameFile(opened, held)) {
    errno = EBUSY;
    return vek::SharedFile();
  }
  return file;
}

bool OutputClaim::follow() {
  if (fd_ < 0) return true;  // nothing was held: nothing to follow
  session_.release();
  ::close(fd_);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  created_ = false;  // a rewrite: no longer the file the job was refused on
  if (fd_ < 0) return true;
  const vek::SessionLockResult held = session_.acquire(path_);
  return held != vek::SessionLockResult::InUse && (held != vek::SessionLockResult::Locked || namesHeldFile());
}

void OutputClaim::undoCreation() {
  // Only the empty file made here, while nobody writes it: a host's own
  // job that opened it in between keeps it.
  struct stat st {};
  if (created_ && namesHeldFile() && ::fstat(fd_, &st) == 0 && st.st_size == 0 && !vek::fileBeingWritten(path_)) {
    ::unlink(path_.c_str());
  }
  created_ = false;
  for (auto level = madeFolders_.rbegin(); level != madeFolders_.rend(); ++level) ::rmdir(level->c_str());
  madeFolders_.clear();
}

void OutputClaim::release() {
  session_.release();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  created_ = false;
  madeFolders_.clear();
}

bool refusedBeforeWriting(int32_t code) {
  switch (code) {
    case kResultEncoderUnavailable:
    case kResultInvalidWav:
    case kResultInputOpenFailed:
    case kResultOutputCreateFailed:
    case kResultInvalidBitrate:
    case kResultInvalidQuality:
    case kResultOutputNameMissing:
    case kResultOutputFolderFailed:
    case kResultInvalidStereoMode:
    case kRefusedSameFile:
    case kRefusedInputEmpty:
    case kRefusedOutputEmpty:
    case kRefusedInputInvalid:
    case kRefusedBusy:
    case kRefusedPriority:
    case kErrorFolder:
    case kErrorUnexpected:
    case kErrorMemory:
    case kErrorLibrary: return true;
    default: return false;
  }
}

}  // namespace vek::cli
