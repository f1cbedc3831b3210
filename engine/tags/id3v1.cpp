// Reading, writing and removing the ID3v1/v1.1 trailer (see id3v1.h).
#include "engine/tags/id3v1.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tags/genres.h"
#include "engine/tags/temp_file.h"
#include "engine/tags/trailer_place.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_map.h"
#include "platform/replace_file.h"
#include "platform/share_mode.h"

namespace vek::tags {
namespace {

using platform::File;

constexpr std::size_t kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr std::size_t kV11ZeroAt = 125, kTrackAt = 126, kGenreAt = 127;
constexpr std::size_t kTextLength = 30, kYearLength = 4, kV11CommentLength = 28;

Id3v1Store gStore{};

// Copies `length` trailer bytes: padding stays, an embedded 0x00 ends the
// text there. Under the UTF-8 page the bytes are ISO-8859-1 characters and
// become UTF-8 (at most two bytes each, so 30 fit the field); under a
// single-byte page they are the page's own and stay as they are.
void copyField(char (&field)[kV1FieldBuffer], std::span<const uint8_t> bytes) {
  std::memset(field, 0, sizeof field);
  const bool utf8 = platform::isUtf8CodePage();
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
    if (utf8) {
      platform::appendUtf8(text, bytes[i]);
    } else {
      text.push_back(static_cast<char>(bytes[i]));
    }
  }
  std::memcpy(field, text.data(), std::min(text.size(), kV1FieldBuffer - 1));
}

// The first `n` trailer bytes of a field: under the UTF-8 page its
// characters in ISO-8859-1 ('?' for one it lacks), else its bytes.
void putField(uint8_t* out, const char (&field)[kV1FieldBuffer], std::size_t n) {
  if (!platform::isUtf8CodePage()) {
    std::memcpy(out, field, n);
    return;
  }
  const std::string_view text(field, ::strnlen(field, kV1FieldBuffer));
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size() && written < n; ++written) {
    const char32_t c = platform::nextCodePointOrLatin1(text, i);
    out[written] = c <= 0xFF ? static_cast<uint8_t>(c) : '?';
  }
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
  bool hasTrailer = false;  // the tail is a trailer: "TAG", after the ID3v2 tag's end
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
    return t;
  }
  t.hasTrailer = startsWithTag(t.tail) && trailerFollowsId3v2(t.file, t.length);
  return t;
}

// The kernel copies a buffered write into the file page by page and gives up
// between two pages, never within one, when the process is killed meanwhile:
// a write inside one page lands whole or not at all. 4096 bytes is the
// smallest page size, so a write inside one such block is inside one page.
constexpr int64_t kAtomicBlock = 4096;

bool withinOneBlock(int64_t at, std::size_t n) {
  return at / kAtomicBlock == (at + static_cast<int64_t>(n) - 1) / kAtomicBlock;
}

// Writes the file's first `keep` bytes and then `trailer` into a new hidden
// file beside the target, through its descriptor, and renames it over the
// target while `file` still holds the target's writer lock: the target is
// then the old file or the new one, never a mix. nullopt where that cannot
// be had, and the caller writes in place: the target has other hard links
// (a rename would split them), or its folder refuses new files.
std::optional<int32_t> writeThroughCopy(File& file, std::string_view path, int64_t keep,
                                        const std::array<uint8_t, kTrailerSize>& trailer) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0 || st.st_nlink != 1) return std::nullopt;
  const auto posix = platform::toPosixPath(path);
  if (!posix) return std::nullopt;
  const std::string targetPath = platform::resolveSymlinks(*posix);
  if (!platform::nameStillNames(targetPath, file.fd())) return kV1IoFailed;
  platform::SiblingFile copy;
  if (!copy.create(targetPath, (st.st_mode & 07777) | 0200)) return std::nullopt;
  if (!file.seek(0)) return kV1IoFailed;
  std::vector<uint8_t> block(kCopyBlock);
  for (int64_t left = keep; left > 0;) {
    const auto want = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    if (file.read(block.data(), want) != static_cast<int64_t>(want) || !copy.file().writeAll(block.data(), want)) {
      return kV1IoFailed;
    }
    left -= static_cast<int64_t>(want);
  }
  if (!copy.file().writeAll(trailer.data(), trailer.size())) return kV1IoFailed;
  return copy.commitOver(targetPath, st.st_mode, &st) ? kV1Ok : kV1IoFailed;
}

}  // namespace

Id3v1Store& id3v1Store() { return gStore; }

void setV1Text(char (&field)[kV1FieldBuffer], const char* text, std::size_t limit) {
  std::memset(field, 0, sizeof field);
  if (text == nullptr) return;
  if (!platform::isUtf8CodePage()) {
    const std::size_t n = ::strnlen(text, std::min(limit, kV1FieldBuffer - 1));
    std::memcpy(field, text, n);
    return;
  }
  // Whole characters only, each one the trailer can hold: at most two bytes
  // each, so the field never overflows and a cut never splits a character.
  const std::string_view all(text);
  std::string kept;
  for (std::size_t i = 0, count = 0; i < all.size() && count < limit && kept.size() + 2 < kV1FieldBuffer; ++count) {
    const char32_t c = platform::nextCodePointOrLatin1(all, i);
    platform::appendUtf8(kept, c <= 0xFF ? c : U'?');
  }
  std::memcpy(field, kept.data(), kept.size());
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

std::array<uint8_t, kTrailerSize> encodeTrailer(const Id3v1Store& s) {
  std::array<uint8_t, kTrailerSize> t{};
  const auto put = [&](std::size_t at, const char(&field)[kV1FieldBuffer], std::size_t n) {
    putField(&t[at], field, n);
  };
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
  if (!trailerFollowsId3v2(file, length)) return kV1NoTag;
  return decodeTrailer(tail, store) ? kV1Ok : kV1NoTag;
}

int32_t writeId3v1(std::string_view path, const Id3v1Store& store) {
  OpenTail t = openTail(path);
  if (t.result != kV1Ok) return t.result;
  // An old trailer is overwritten in place, so a file never gains a second one.
  const bool hadTrailer = t.hasTrailer;
  const int64_t at = hadTrailer ? t.length - static_cast<int64_t>(kTrailerSize) : t.length;
  const auto trailer = encodeTrailer(store);
  if (!withinOneBlock(at, kTrailerSize)) {
    if (const auto copied = writeThroughCopy(t.file, path, at, trailer)) return *copied;
  }
  if (t.file.seek(at) && t.file.writeAll(trailer.data(), trailer.size()) && t.file.close()) return kV1Ok;
  // A failed write must not leave half a trailer: put the file back as it was,
  // as far as the file still lets us.
  if (t.file.isOpen()) {
    if (hadTrailer) {
      if (t.file.seek(at)) t.file.writeAll(t.tail.data(), t.tail.size());
    } else if (t.file.size() != t.length) {
      t.file.truncate(t.length);  // only when the file grew: a truncation marks the file changed
    }
  }
  return kV1IoFailed;
}

int32_t removeId3v1(std::string_view path) {
  OpenTail t = openTail(path);
  if (t.result != kV1Ok) return t.result;
  if (!t.hasTrailer) return kV1Ok;
  if (!t.file.truncate(t.length - static_cast<int64_t>(kTrailerSize)) || !t.file.close()) return kV1IoFailed;
  return kV1Ok;
}

}  // namespace vek::tags
