// The tag commands of the engine's command table: the ID3v1 and ID3v2
// keywords, each with the routine that serves it. The engine's entry point
// looks keywords up in this list beside its own.
//
// Each routine takes the entry point's three argument words: a number travels
// sign-extended in the word, a text or buffer as a pointer. Texts are
// zero-terminated ANSI bytes, paths Windows paths in ANSI. The state the
// commands share (the ID3v1 fields, the twelve ID3v2 fields, the temporary
// folder, the counted allocator) is module-wide: one set per loaded engine
// library.
//
// Results, where the command has more than 0 (details in the headers named):
//   "getid3v1"          0 read, 1 cannot open, 2 no trailer, 3 shorter than
//                       128 bytes (id3v1.h)
//   "setid3v1"          0 written, 1 cannot open, 2 read or write failed,
//                       3 shorter than 128 bytes, 4 read-only (id3v1.h)
//   "removeid3v1"       as "setid3v1"; 0 also when there is no trailer
//   "generategenre"     0, or 1 with an empty name for an index outside 0-148
//   "getid3v2"          0 read, 1 cannot open or read, 2 no tag (or version
//                       2.2), 3 damaged header (id3v2_reader.h)
//   "v2cleanup"         the number of counted buffers still taken after the
//                       release, 0 when nothing is left: the control ignores
//                       it; tests use it to see that nothing leaks
//   "setid3v2"          0 to 8 (id3v2_writer.h, temp_file.h)
//   "remove_id3v2_tag"  0, 1, 2, 3, 5, 6, 7 (id3v2_writer.h)
//   "v2LeftOutsize"     the length of the list of frames the last "setid3v2"
//                       of a 2.4 tag left out ("TDRL TSOP"; id3v24_frames.h);
//                       "v2LeftOut" copies the list into a buffer
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vek::tags {

using CommandHandler = int32_t (*)(intptr_t arg1, intptr_t arg2, intptr_t arg3);

struct TagCommand {
  std::string_view keyword;
  CommandHandler run;
};

// Every tag keyword, in the order of the engine's command table.
std::span<const TagCommand> tagCommands();

}  // namespace vek::tags
