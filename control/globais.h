// Globais: the cheap checks that MP3Encode makes on its file names before it
// hands a job to the engine.
#pragma once

#include <string>

namespace vek::control {

// True when the file at the Windows path (UTF-8) can be opened and its first
// bytes read: the file's length is taken, up to 255 bytes (fewer for a shorter
// file) are read from its start, and the file is closed. Any failure (no such
// file, a folder, no access, an empty or malformed path, a name the code page
// cannot express) gives false. A zero-length file passes.
bool IsInputReadable(const std::string& path);

// True when both Windows paths (UTF-8) name what the file system would open
// as one file: when both exist, the same file (device and inode, so a link or
// "..", too); otherwise the same path (the POSIX paths they map to, else the
// texts themselves). The file system is case-sensitive: "Song.wav" and
// "SONG.WAV" are two files unless they are one by their inode.
bool IsSameName(const std::string& a, const std::string& b);

// True when the text has no characters; blanks count as characters.
bool IsEmptyName(const std::string& name);

// True when the ANSI code page can express the name (UTF-8) exactly: always
// under the UTF-8 page; under a single-byte page when the page holds every
// character. A name it cannot express is refused, never passed on with '?'
// in place of a character, as that would name another file.
bool IsExpressibleName(const std::string& name);

}  // namespace vek::control
