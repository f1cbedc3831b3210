/*
 * Compares the start of a file's last 128 bytes with the end of its leading ID3v2 tag, which is
 * taken from the parsed header and counts as 0 when that header is rejected.
 */
#include "engine/tags/trailer_place.h"

#include <array>

#include "engine/tags/id3v1.h"
#include "engine/tags/id3v2_format.h"

namespace vek::tags {

uint64_t id3v2TagEnd(std::span<const uint8_t> start, uint64_t fileLength) {
  TagHeader header;
  const HeaderStatus status = parseHeader(start, fileLength, header);
  return status == HeaderStatus::Ok || status == HeaderStatus::BadFlags ? header.length : 0;
}

bool trailerFollowsId3v2(platform::File& file, int64_t length) {
  std::array<uint8_t, kHeaderSize> start{};
  if (!file.seek(0)) return true;
  const int64_t got = file.read(start.data(), start.size());
  if (got < 0) return true;
  const uint64_t tagEnd =
      id3v2TagEnd(std::span(start).first(static_cast<std::size_t>(got)), static_cast<uint64_t>(length));
  // The length test comes first because the unsigned subtraction would wrap on a shorter file.
  // With 1100 bytes and a tag ending at 1000, 972 is below 1000: false.
  return length >= static_cast<int64_t>(kTrailerSize) && static_cast<uint64_t>(length) - kTrailerSize >= tagEnd;
}

}  // namespace vek::tags
