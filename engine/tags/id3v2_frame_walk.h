// The one walk over the frames of a tag that reading and rewriting share.
//
// A frame starts where the last one's body ended. The walk is over at
// padding (0x00 where a frame id would start) and when no more than a frame
// header's 10 bytes are left: a frame holds at least one byte of body, so
// such a rest is padding or damage, and reader and writer both stop there.
// What a caller does with a frame it cannot trust (stop, or step over it) is
// its own choice; the walk only hands out headers and bodies that are inside
// the frame area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/tags/id3v2_format.h"
#include "platform/byte_io.h"

namespace vek::tags {

class FrameWalk {
 public:
  explicit FrameWalk(const TagFrames& tag) : version_(tag.version), frames_(tag.frames) {}

  // The header of the next frame, the walk then standing at its body; nullopt
  // when the walk is over.
  std::optional<FrameHeader> next();

  // The `size` bytes of body after the header just read, the walk then
  // standing after them; nullopt, nothing consumed, when they run past the
  // frame area.
  std::optional<std::span<const uint8_t>> body(uint64_t size);

  // Steps `n` bytes on from where the walk stands (ByteOverrun past the end).
  void skip(std::size_t n) { frames_.skip(n); }

 private:
  uint8_t version_;
  platform::ByteReader frames_;
};

}  // namespace vek::tags
