// The two rules with which a kernel protects files in shared sticky folders
// (/tmp, a shared inbox), applied by vek itself whatever the kernel's
// fs.protected_symlinks and fs.protected_regular say:
// - in a sticky folder that group or others can write, a symbolic link is
//   followed only when it belongs to the user or to the folder's owner, so
//   that no other user's link there can send vek's writes to a file of the
//   user's choosing elsewhere;
// - a file that is created there (vek's output, `vek example`) is never an
//   existing file of another user (other than the folder's owner), which
//   would hand the user's data to that user.
// A new file is made with O_EXCL | O_NOFOLLOW, so no link can be put at its
// name between the look and the creation; in a sticky folder nobody else can
// then rename or remove it.
#pragma once

#include <functional>
#include <string>

namespace vek::cli {

// The path with its last names' symbolic links followed (where the file is
// or would be made), or the refusal line (without "vek: ") when a link on
// the way belongs to another user in a shared folder. `shown` names the path
// in the line.
struct FollowedPath {
  std::string path;     // the final name: no symbolic link (or one the chain gave up on)
  std::string refusal;  // non-empty: not followed
};
FollowedPath followOwnLinks(const std::string& posixPath, const std::string& shown);

// A file opened or made for an output, by the rules above.
struct OutputOpen {
  int fd = -1;           // open for writing on the file (not truncated); -1 when none
  bool created = false;  // vek made it now (mode 0666 less the umask)
  std::string path;      // the final name (followOwnLinks)
  std::string refusal;   // non-empty: refused (vek's line without "vek: ")
  int error = 0;         // fd -1 and no refusal: errno of the failed open or creation
};
// The output at `posixPath`: an existing regular file opened, or a missing
// one created empty. A name that is no regular file (a folder, a FIFO) gives
// fd -1 and no refusal: the writer reports it as it always has. With
// `prepareNew`, a new file is handed to it (at a hidden name beside) before
// it appears under its own name: what `prepareNew` takes (a lock) is held
// from the first moment anyone can open the file by that name.
OutputOpen openOutputFile(const std::string& posixPath, const std::string& shown,
                          const std::function<void(const std::string&)>& prepareNew = {});

}  // namespace vek::cli
