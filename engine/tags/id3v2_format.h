// The ID3v2 tag format as the reader and the writer's walk of an old tag both
// see it: the tag header, the frame area behind it, frame headers and frame
// bodies. Versions 2.3 and 2.4 are understood; every other version counts as
// no tag.
//
//   2.3  frame sizes are plain 32-bit numbers; the tag's unsynchronisation
//        flag covers everything after the header, extended header included.
//   2.4  frame sizes are synchsafe; unsynchronisation is applied frame by
//        frame; a footer of 10 bytes may follow the frames.
//
// Every read goes through platform::ByteReader and is bounded by the bytes
// given: nothing here reads past the tag. The walk over the frames is in
// id3v2_frame_walk.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tags/id3v2_fields.h"
#include "platform/byte_io.h"

namespace vek::tags {

inline constexpr std::size_t kHeaderSize = 10;
inline constexpr std::size_t kFrameHeaderSize = 10;

struct TagHeader {
  uint8_t version = 0;  // major version: 3 or 4
  uint8_t flags = 0;
  uint32_t size = 0;    // the bytes after the header, a footer not included
  uint64_t length = 0;  // the whole tag: header, size, and a 2.4 footer
};

enum class HeaderStatus {
  Absent,  // no "ID3", or a version other than 2.3 and 2.4 (a 2.2 tag too)
  Ok,
  BadSize,   // a size byte with its top bit set, or a tag longer than the file
  BadFlags,  // a header flag the version does not define; the size is sound
};

// Reads the header from the first bytes of a file (fewer than 10 bytes is no
// tag) of `fileLength` bytes.
HeaderStatus parseHeader(std::span<const uint8_t> start, uint64_t fileLength, TagHeader& header);

// The frames of a tag, ready to walk.
struct TagFrames {
  uint8_t version = 0;
  bool unsyncEachFrame = false;     // 2.4: the tag's flag, applied to every frame
  std::span<const uint8_t> frames;  // after the header and any extended header
};

// Finds the frame area of the tag held in `tag` (at least header.length
// bytes; changed in place where a 2.3 tag's unsynchronisation is undone).
// False when an extended header does not fit in the tag.
bool openFrames(const TagHeader& header, std::span<uint8_t> tag, TagFrames& out);

// Undoes unsynchronisation in place (every 0xFF 0x00 becomes 0xFF); returns
// the new length.
std::size_t undoUnsync(std::span<uint8_t> bytes);

struct FrameHeader {
  std::array<uint8_t, 4> id{};
  uint32_t size = 0;   // the body as stored, additions included
  uint8_t status = 0;  // first flags byte
  uint8_t format = 0;  // second flags byte
};

// The frame header where `frames` stands, which then stands after it (at its
// body). Fewer than 10 bytes left is a ByteOverrun, with nothing consumed.
//
// A 2.4 size is synchsafe. Some writers put plain sizes into 2.4 tags: a size
// whose bytes are not synchsafe is taken as plain, and so is one where only
// the plain reading lands on the next frame, padding or the end of the tag.
FrameHeader readFrameHeader(platform::ByteReader& frames, uint8_t version);

// Four characters A-Z or 0-9.
bool isFrameId(std::span<const uint8_t, 4> id);

// The frame's content as a 2.3 frame with both flag bytes zero holds it:
// unsynchronisation undone, grouping byte and data-length indicator taken
// off. nullopt for a compressed or encrypted frame, or one too short for its
// additions: such a body cannot be had exactly. `scratch` holds the bytes
// when they had to be changed.
std::optional<std::span<const uint8_t>> plainBody(const FrameHeader& header, uint8_t version, bool unsyncEachFrame,
                                                  std::span<const uint8_t> stored, std::vector<uint8_t>& scratch);

// The text of a managed frame's body in the ANSI code page. Every encoding
// is read: ISO-8859-1, UTF-16 with byte order mark, UTF-16BE and UTF-8; an
// unknown encoding byte counts as ISO-8859-1. Under the UTF-8 page nothing is
// lost; under a single-byte page what the page lacks becomes '?'. The text:
// text kind, after the encoding byte up to the first terminator; user URL,
// after the description's terminator; comment, after the description that
// follows the language. A body too short for its kind, or a description
// without terminator, gives "".
std::string extractText(Payload payload, std::span<const uint8_t> body);

// The body of a managed frame as written for a text in the ANSI code page.
// A text whose characters are all in ISO-8859-1 gets encoding 0x00 and its
// ISO-8859-1 bytes; any other text encoding 0x01, UTF-16 with byte order
// mark (little-endian), which every ID3v2.3 reader knows. The comment's
// language is three 0x00 bytes and its description empty. The user URL
// keeps encoding 0x00 and an empty description, and its URL, which the
// format holds in ISO-8859-1 only, has each character outside ISO-8859-1
// percent-encoded from its UTF-8 bytes ("%E6%9D%B1"), as a URI writes it.
std::vector<uint8_t> managedBody(Payload payload, std::string_view ansiText);

// A carried text frame in UTF-16BE or UTF-8, which 2.3 lacks, re-encoded as
// UTF-16 with byte order mark (encoding 1); nullopt when the body can stay
// as it is. Covers the text frames ("T..."), "USLT" and the description of
// "APIC"; other frames have layouts of their own and are carried unchanged.
std::optional<std::vector<uint8_t>> reencodeFor23(std::span<const uint8_t, 4> id, std::span<const uint8_t> body);

}  // namespace vek::tags
