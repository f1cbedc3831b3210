// Where an ID3v1 trailer can stand: in the last 128 bytes of a file, and only
// after the end of the file's ID3v2 tag. A file that is nothing but an ID3v2
// tag may hold "TAG" at that place inside one of its frames (a comment, a
// picture); that is no trailer, and removing it would cut the tag.
#pragma once

#include <cstdint>
#include <span>

#include "platform/file.h"

namespace vek::tags {

// The end of the ID3v2 tag (2.3 or 2.4, header, frames and a 2.4 footer)
// that begins the bytes of a file of `fileLength` bytes; 0 when they begin
// with no tag whose size can be trusted. A size that runs past the end of the
// file is not trusted (the reader calls such a header damaged), so the last
// 128 bytes of such a file may still be a trailer.
uint64_t id3v2TagEnd(std::span<const uint8_t> start, uint64_t fileLength);

// True when the last 128 bytes of an open file of `length` bytes lie wholly
// after the end of its ID3v2 tag (or the file has none). Reads the first 10
// bytes; the read position is left anywhere. A failed read counts as no tag.
bool trailerFollowsId3v2(platform::File& file, int64_t length);

}  // namespace vek::tags
