// Turning the POSIX paths that users type into the Windows form that the
// control takes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vek::cli {

// The control's own conversion (vek::toWindowsPath): the Windows form of an
// absolute POSIX path, or nullopt (or the empty string) when no mapped drive
// holds it.
using WindowsPathFn = std::function<std::optional<std::string>(const std::string&)>;

struct PathRefusal {
  std::string message;  // what is wrong and what to do, naming the path
};

// The longest Windows path the system's file commands take: MAX_PATH less the
// terminator.
inline constexpr std::size_t kMaxWindowsPath = 259;

// The path with its folder part resolved physically, as the kernel resolves
// it: every symlink followed, and ".." taken from where the symlink led, not
// by the text. The Windows form resolves ".." by its text, so without this a
// path such as /m/lnk/../a (lnk a symlink) would name one file here and
// another there. The last name stays as given (a symlink there is followed
// by whoever opens it); a path that names a folder (a trailing '/', "." or
// "..") is resolved whole. The part of the folder that does not exist yet is
// taken by its text, as the folders made for it will be. A relative path is
// taken from the current folder; a path that cannot be resolved (no right to
// search a folder) is returned as given.
std::string physicalPath(const std::string& posixPath);

// The Windows form of a user's path, built from physicalPath(). A relative
// path is taken from the current folder. A path that names a folder (a trailing '/', or a last name
// "." or "..") keeps a separator at the end of its Windows form. Refused: an
// empty path; a name with a backslash, which has no Windows form (the
// backslash would split it in two); a path that no mapped drive holds; what
// engineFormRefusal refuses.
std::variant<std::string, PathRefusal> toControlPath(const std::string& posixPath, const WindowsPathFn& toWindows);

// The refusal of a Windows form (UTF-8) that the engine cannot take exactly:
// one holding a character (or a byte that is not UTF-8) that a single-byte
// code page lacks, naming it; one whose form in the code page takes more
// than kMaxWindowsPath bytes (under UTF-8 a CJK character takes three).
std::optional<PathRefusal> engineFormRefusal(const std::string& posixPath, const std::string& windows);

}  // namespace vek::cli
