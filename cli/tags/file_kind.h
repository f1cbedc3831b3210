// What kind of file a path names, as far as vek must know before it hands the
// path to the control: whether it is a regular file (a FIFO would make a read
// wait for ever), and whether it begins as a container that is not MPEG audio,
// whose format a tag written into it would break.
#pragma once

#include <optional>
#include <string>

namespace vek::cli {

// True when the path (links followed) is a regular file.
bool isRegularFile(const std::string& posixPath);

// The name of the container a file begins as ("RIFF", "AIFF", "FLAC", "Ogg",
// ...) when it is one that is not MPEG audio; nullopt for anything else,
// including a file that cannot be read and an MP3 file with or without an
// ID3v2 tag. Reads the first 12 bytes only, and never waits on a FIFO.
std::optional<std::string> otherContainer(const std::string& posixPath);

}  // namespace vek::cli
