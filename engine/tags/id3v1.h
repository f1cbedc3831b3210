// ID3v1 and ID3v1.1: the 128-byte trailer at the very end of an MP3 file, the
// module-wide field store `Id3v1Store`, and reading, writing and removing the
// trailer.
//
// Trailer: "TAG", title 30, artist 30, album 30, year 4, then either a 30-byte
// comment (ID3v1) or a 28-byte comment, 0x00 and a track byte (ID3v1.1), and
// last the genre byte. Byte 125 decides the layout on reading: 0x00 is ID3v1.1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <vek/result_codes.h>

namespace vek::tags {

inline constexpr std::size_t kTrailerSize = 128;
inline constexpr std::size_t kV1FieldBuffer = 100;

// Results of the trailer commands "getid3v1", "setid3v1" and "removeid3v1":
// vek/result_codes.h defines and describes them.
using vek::kV1CannotOpen;
using vek::kV1IoFailed;
using vek::kV1NoTag;
using vek::kV1Ok;
using vek::kV1ReadOnly;
using vek::kV1TooShort;

// The module-wide ID3v1 fields: all zero when the library is loaded.
struct Id3v1Store {
  char title[kV1FieldBuffer];
  char artist[kV1FieldBuffer];
  char album[kV1FieldBuffer];
  char year[kV1FieldBuffer];
  char comment[kV1FieldBuffer];
  int32_t track;
  int32_t genre;
};

Id3v1Store& id3v1Store();

// Clears all 100 bytes of `field`, then stores the first `limit` characters of
// `text` (up to its terminator) with a terminator. A null text stores "".
//
// Text encoding: ID3v1 has no encoding byte. Under the UTF-8 code page its
// bytes are ISO-8859-1: the fields hold UTF-8, read from the trailer's
// ISO-8859-1 bytes, and a text set here keeps whole characters, each one
// ISO-8859-1 lacks stored (and so written) as '?'. Under a single-byte page
// the fields hold the page's bytes, one per character, as the trailer does.
void setV1Text(char (&field)[kV1FieldBuffer], const char* text, std::size_t limit);

// The last 128 bytes of a file into `store`, when they begin with "TAG". (A
// file's last 128 bytes are a trailer only after the end of its ID3v2 tag:
// trailer_place.h.)
// Replaces all seven fields on success; leaves `store` alone otherwise.
bool decodeTrailer(std::span<const uint8_t, kTrailerSize> trailer, Id3v1Store& store);

// The 128 trailer bytes that "setid3v1" writes for `store`. The genre byte is
// the low 8 bits of Genre, except that 148, the blank entry, becomes 255: the
// byte that every reader takes as "no genre".
std::array<uint8_t, kTrailerSize> encodeTrailer(const Id3v1Store& store);

int32_t readId3v1(std::string_view windowsPath, Id3v1Store& store);

// "setid3v1": the trailer is written in place, over an old one or after the
// last byte, where those 128 bytes lie inside one 4096-byte block of the
// file: such a write lands whole or not at all, also when the process is
// killed during it. A trailer that would straddle two blocks could be left
// half written by a kill, so that file is rewritten instead: its bytes before
// the trailer and the new trailer go into a hidden temporary file beside it
// (replace_file.h), written through its descriptor and renamed over the
// file. Only where the folder refuses new files or the file has other hard
// links is such a trailer still written in place. The file is held open for
// writing throughout, so another writer of it is refused and refuses this
// one with result 1, "cannot open" (share_mode.h).
int32_t writeId3v1(std::string_view windowsPath, const Id3v1Store& store);
int32_t removeId3v1(std::string_view windowsPath);

}  // namespace vek::tags
