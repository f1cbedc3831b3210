// Reading an ID3v2 tag into the twelve fields ("getid3v2").
//
// Accepted: tags of versions 2.3 and 2.4 at the start of the file. An
// extended header is skipped, unsynchronisation undone (over the whole tag in
// 2.3, frame by frame in 2.4), a 2.4 footer allowed for. Frames are walked
// leniently: the walk stops at padding, at a frame id that is not four
// characters A-Z/0-9, at a frame that runs past the tag, which counts as the
// end, and where no more than a frame header's 10 bytes are left (an empty
// frame there is not read: the walk is the writer's, id3v2_frame_walk.h).
// Compressed or encrypted frames are skipped; of repeated frames the
// first counts. In a 2.4 tag, "TDRC" (the 2.4 recording time) serves as the
// year when the tag has no "TYER". Texts in ISO-8859-1, UTF-16 and UTF-8 are
// all turned into the ANSI code page (under UTF-8 nothing is lost; see
// extractText); "TCON" is taken as it stands (no genre-number mapping), so a
// written genre reads back unchanged.
//
// Results: 0 read; 1 the file cannot be opened or read; 2 no ID3v2 tag (also
// a tag of version 2.2 or 2.5 and later); 3 a damaged header: a size byte with
// its top bit set, a tag longer than the file, a header flag the version does
// not define, or an extended header that does not fit in the tag.
//
// The size of a found field is the length in bytes of its text; fields the
// tag does not hold get size 0 and no text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/tags/id3v2_fields.h"
#include "engine/tags/id3v2_store.h"

namespace vek::tags {

enum V2ReadResult : int32_t {
  kV2Read = 0,
  kV2CannotOpen = 1,
  kV2NoTag = 2,
  kV2DamagedHeader = 3,
};

// The texts found, one per field in store order.
using Id3v2Texts = std::array<std::optional<std::string>, kFieldCount>;

// Reads the tag from the first bytes of a file of `fileLength` bytes; `start`
// must hold the whole tag (or the whole file, when that is shorter).
int32_t parseId3v2(std::span<const uint8_t> start, uint64_t fileLength, Id3v2Texts& texts);

// "getid3v2": empties the store, then loads the file's tag into it.
int32_t readId3v2(std::string_view windowsPath, Id3v2Store& store);

}  // namespace vek::tags
