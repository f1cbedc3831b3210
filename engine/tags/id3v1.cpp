// Reading, writing and removing the ID3v1/v1.1 trailer (see id3v1.h).
#include "engine/tags/id3v1.h"

#include <algorithm>
#include <cstring>

#include "engine/tags/genres.h"
#include "engine/tags/temp_file.h"
#include "platform/file.h"

namespace vek::tags {
namespace {

using platform::File;

constexpr std::size_t kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr std::size_t kV11ZeroAt = 125, kTrackAt = 126, kGenreAt = 127;
constexpr std::size_t kTextLength = 30, kYearLength = 4, kV11CommentLength = 28;

Id3v1Store gStore{};

// Copies `length` trailer bytes as they stand: padding stays, an embedded
// 0x00 ends the text there.
void copyField(char (&field)[kV1FieldBuffer], std::span<const uint8_t> bytes) {
  std::memset(field, 0, sizeof field);
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) field[i] = static_cast<char>(bytes[i]);
}

bool startsWithTag(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G';
}

// Opens a file for reading and writing and reads its last 128 bytes; the
// shared first steps of writing and removing.
struct OpenTail {
  int32_t result = kV1Ok;
  File file;
  int64_t length = 0;
  std::array<uint8_t, kTrailerSize> tail{};
};

OpenTail openTail(std::string_view path) {
  OpenTail t;
  if (isReadOnly(path)) {
    t.result = kV1ReadOnly;
    return t;
  }
  t.file = File::open(path, File::Mode::ReadWriteExisting);
  if (!t.file.isOpen()) {
    t.result = kV1CannotOpen;
    return t;
  }
  t.length = t.file.size();
  if (t.length < static_cast<int64_t>(kTrailerSize)) {
    t.result = t.length < 0 ? kV1IoFailed : kV1TooShort;
    return t;
  }
  if (!t.file.seek(t.length - static_cast<int64_t>(kTrailerSize)) ||
      t.file.read(t.tail.data(), kTrailerSize) != static_cast<int64_t>(kTrailerSize)) {
    t.result = kV1IoFailed;
  }
  return t;
}

}  // namespace

Id3v1Store& id3v1Store() { return gStore; }

void setV1Text(char (&field)[kV1FieldBuffer], const char* text, std::size_t limit) {
  std::memset(field, 0, sizeof field);
  if (text == nullptr) return;
  const std::size_t n = ::strnlen(text, std::min(limit, kV1FieldBuffer - 1));
  std::memcpy(field, text, n);
}

bool decodeTrailer(std::span<const uint8_t, kTrailerSize> t, Id3v1Store& store) {
  if (!startsWithTag(t)) return false;
  copyField(store.title, t.subspan(kTitleAt, kTextLength));
  copyField(store.artist, t.subspan(kArtistAt, kTextLength));
  copyField(store.album, t.subspan(kAlbumAt, kTextLength));
  copyField(store.year, t.subspan(kYearAt, kYearLength));
  if (t[kV11ZeroAt] == 0) {
    copyField(store.comment, t.subspan(kCommentAt, kV11CommentLength));
    store.track = t[kTrackAt];
  } else {
    copyField(store.comment, t.subspan(kCommentAt, kTextLength));
    store.track = 0;
  }
  store.genre = std::min<int32_t>(t[kGenreAt], kNoGenre);
  return true;
}

int32_t decodeFileTail(std::span<const uint8_t> file, Id3v1Store& store) {
  if (file.size() < kTrailerSize) return kV1TooShort;
  const std::span<const uint8_t, kTrailerSize> tail(file.data() + file.size() - kTrailerSize, kTrailerSize);
  return decodeTrailer(tail, store) ? kV1Ok : kV1NoTag;
}

std::array<uint8_t, kTrailerSize> encodeTrailer(const Id3v1Store& s) {
  std::array<uint8_t, kTrailerSize> t{};
  const auto put = [&](std::size_t at, const char* field, std::size_t n) { std::memcpy(&t[at], field, n); };
  t[0] = 'T';
  t[1] = 'A';
  t[2] = 'G';
  put(kTitleAt, s.title, kTextLength);
  put(kArtistAt, s.artist, kTextLength);
  put(kAlbumAt, s.album, kTextLength);
  put(kYearAt, s.year, kYearLength);
  if (s.track == 0) {
    put(kCommentAt, s.comment, kTextLength);
  } else {
    put(kCommentAt, s.comment, kV11CommentLength);
    t[kV11ZeroAt] = 0;
    t[kTrackAt] = static_cast<uint8_t>(s.track);
  }
  t[kGenreAt] = s.genre == kNoGenre ? 0xFF : static_cast<uint8_t>(s.genre);
  return t;
}

int32_t readId3v1(std::string_view path, Id3v1Store& store) {
  File file = File::open(path, File::Mode::Read);
  if (!file.isOpen()) return kV1CannotOpen;
  const int64_t length = std::max<int64_t>(platform::fileLength(path), 0);
  if (length < static_cast<int64_t>(kTrailerSize)) return kV1TooShort;
  std::array<uint8_t, kTrailerSize> tail{};
  if (!file.seek(length - static_cast<int64_t>(kTrailerSize)) ||
      file.read(tail.data(), kTrailerSize) != static_cast<int64_t>(kTrailerSize)) {
    return kV1NoTag;
  }
  return decodeTrailer(tail, store) ? kV1Ok : kV1NoTag;
}

int32_t writeId3v1(std::string_view path, const Id3v1Store& store) {
  OpenTail t = openTail(path);
  if (t.result != kV1Ok) return t.result;
  // An old trailer is overwritten in place, so a file never gains a second one.
  const bool hadTrailer = startsWithTag(t.tail);
  const int64_t at = hadTrailer ? t.length - static_cast<int64_t>(kTrailerSize) : t.length;
  const auto trailer = encodeTrailer(store);
  if (t.file.seek(at) && t.file.writeAll(trailer.data(), trailer.size()) && t.file.close()) return kV1Ok;
  // A failed write must not leave half a trailer: put the file back as it was,
  // as far as the file still lets us.
  if (t.file.isOpen()) {
    if (hadTrailer) {
      if (t.file.seek(at)) t.file.writeAll(t.tail.data(), t.tail.size());
    } else {
      t.file.truncate(t.length);
    }
  }
  return kV1IoFailed;
}

int32_t removeId3v1(std::string_view path) {
  OpenTail t = openTail(path);
  if (t.result != kV1Ok) return t.result;
  if (!startsWithTag(t.tail)) return kV1Ok;
  if (!t.file.truncate(t.length - static_cast<int64_t>(kTrailerSize)) || !t.file.close()) return kV1IoFailed;
  return kV1Ok;
}

}  // namespace vek::tags
