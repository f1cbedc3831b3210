// Writing the twelve fields as an ID3v2.3.0 tag at the start of a file
// ("setid3v2"), replacing an old tag of version 2.3 or 2.4 and carrying over
// its other frames.
//
// The new file is built in a temporary file in TempFolder, through the
// descriptor it was made with: the provisional header, the frames, the final
// header, ten bytes of padding, then the bytes that followed the old tag;
// then it replaces the target (replace_file.h), which never leaves the
// target half written. The target is held open for writing from the first
// read to the replacement, so another writer of it is refused and refuses
// this one (share_mode.h). Every write to the temporary file is checked:
// any failure ends with result 6 and the target untouched. The temporary
// file is deleted on every exit, and the target's attributes, made normal
// for the copy, are given back on every exit.
//
// Results (temp_file.h): 0 written, 1 read-only, 2 no temporary file, 3 the
// old tag cannot be read (its header is damaged, or fewer bytes than it
// declares can be read), 4 the final header cannot be placed (the tag would
// exceed the 28 bits of its size field),
// 5 the target cannot be opened for writing or read (another program
// writes it, among others), 6 the temporary file cannot be written,
// 7 the replace of the target failed, 8 an old frame
// declares a body of more than 64000 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/tags/id3v2_format.h"
#include "engine/tags/id3v2_store.h"
#include "engine/tags/temp_file.h"

namespace vek::tags {

inline constexpr uint32_t kMaxOldFrameBody = 64000;

enum class WalkEnd {
  Done,
  FrameTooLarge,  // result 8
  WriteFailed,    // result 6
};

// Appends the frames of the new tag: with no old tag (`old` null) all twelve
// managed frames in the from-scratch order; otherwise the walk of the old
// frames, each managed frame replaced in place by the store's, repeated ones
// dropped, other frames carried over with a 2.3 header, then the managed
// frames the old tag lacked, in the from-scratch order.
//
// The walk is the reader's (id3v2_frame_walk.h): it ends at padding and where
// no more than a frame header's 10 bytes are left, so an empty frame there is
// neither carried nor read. It treats a frame as impossible when its size is negative as a
// 32-bit number, not smaller than the target's length, or runs past the end
// of the old tag, and when its id is not four characters A-Z or 0-9 (carried
// over, such bytes would end the tag for every reader and hide the frames
// after them): it then takes it as an empty id of size 1 (so it goes on 11
// bytes after the frame's start) and marks the walk damaged, after which only
// managed frames are written. A carried frame keeps its body exactly: one that
// is compressed or encrypted is dropped, unsynchronisation is undone, and a
// grouping byte or data-length indicator is taken off; a text frame in
// UTF-16BE or UTF-8 is re-encoded as UTF-16 with byte order mark. A frame of
// a 2.4 tag that 2.3 lacks is converted to its 2.3 form or left out, and noted
// (id3v24_frames.h); the IPLS gathered from TIPL and TMCL follows the walk.
WalkEnd appendFrames(const TagFrames* old, int64_t targetLength, const Id3v2Store& store, ByteSink& sink);

// One managed frame from the store's text (a text in the ANSI code page; its
// body as managedBody in id3v2_format.h makes it).
bool appendManagedFrame(const ManagedFrame& frame, std::string_view text, ByteSink& sink);

// "setid3v2". Clears the list of left-out frames first (leftOutFrames()).
int32_t writeId3v2(std::string_view windowsPath, const Id3v2Store& store);

// "remove_id3v2_tag": the file loses its leading ID3v2 tag of version 2.3 or
// 2.4, through a temporary file as "setid3v2", attributes saved and given
// back. 0 removed, or no such tag (the file is unchanged); 1 read-only;
// 2 no temporary file; 3 the tag's size cannot be trusted (a size byte with
// its top bit set, or a tag longer than the file); 5 the target cannot be
// opened or read (a missing file too); 6 the temporary file cannot be
// opened, written or closed; 7 the copy over the target failed.
int32_t removeId3v2(std::string_view windowsPath);

}  // namespace vek::tags
