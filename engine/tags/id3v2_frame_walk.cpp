// The shared frame walk (see id3v2_frame_walk.h).
#include "engine/tags/id3v2_frame_walk.h"

#include <string_view>

namespace vek::tags {

std::optional<FrameHeader> FrameWalk::next() {
  if (frames_.remaining() <= kFrameHeaderSize) return std::nullopt;
  // A match consumes the byte, so a copy is tested: the walk stays at the padding and a repeated
  // call ends there too.
  platform::ByteReader ahead = frames_;
  if (ahead.match(std::string_view("\0", 1))) return std::nullopt;  // padding
  return readFrameHeader(frames_, version_);
}

std::optional<std::span<const uint8_t>> FrameWalk::body(uint64_t size) {
  // Compared before the cast, so no size is cut down by std::size_t.
  if (size > frames_.remaining()) return std::nullopt;
  return frames_.bytes(static_cast<std::size_t>(size));
}

}  // namespace vek::tags
