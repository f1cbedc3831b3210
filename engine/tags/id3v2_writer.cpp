// Writing and removing the ID3v2 tag (see id3v2_writer.h).
#include "engine/tags/id3v2_writer.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/tags/counted_alloc.h"
#include "engine/tags/id3v24_frames.h"
#include "engine/tags/id3v2_frame_walk.h"
#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vek::tags {
namespace {

using platform::File;

constexpr std::size_t kPaddingSize = 10;

// The header of a 2.3 tag of `size` bytes after it; nullopt when the size
// does not fit the 28 bits of its field.
std::optional<std::array<uint8_t, kHeaderSize>> tagHeader(uint32_t size) {
  std::vector<uint8_t> bytes;
  platform::ByteWriter w(bytes);
  w.putText("ID3");
  w.putU8(3);  // version 2.3.0
  w.putU8(0);
  w.putU8(0);  // no unsynchronisation, no extended header
  if (!w.putSynchsafe28(size)) return std::nullopt;
  std::array<uint8_t, kHeaderSize> header{};
  std::memcpy(header.data(), bytes.data(), kHeaderSize);
  return header;
}

bool appendFrameHeader(std::span<const uint8_t, 4> id, uint32_t size, uint8_t status, ByteSink& sink) {
  std::vector<uint8_t> header;
  platform::ByteWriter w(header);
  w.putBytes(id);
  w.putU32be(size);
  w.putU8(status);
  w.putU8(0);  // format flags
  return sink.append(header);
}

// The managed frames of the new tag, each written at most once.
class ManagedFrames {
 public:
  ManagedFrames(const Id3v2Store& store, ByteSink& sink) : store_(store), sink_(sink) {}

  // Writes the frame unless it was written already, with the store's text or
  // the one given.
  bool writeOnce(const ManagedFrame& frame, std::optional<std::string_view> text = std::nullopt) {
    const auto field = static_cast<std::size_t>(frame.field);
    if (written_.test(field)) return true;
    written_.set(field);
    return appendManagedFrame(frame, text.value_or(textOf(store_[frame.field])), sink_);
  }
  bool written(Field field) const { return written_.test(static_cast<std::size_t>(field)); }

 private:
  const Id3v2Store& store_;
  ByteSink& sink_;
  std::bitset<kFieldCount> written_;
};

// Carries a frame of the old tag over as a 2.3 frame with both flag bytes
// zero; a frame whose body cannot be had exactly is dropped.
bool carryFrame(const TagFrames& old, const FrameHeader& header, std::span<const uint8_t> stored, ByteSink& sink) {
  std::vector<uint8_t> scratch;
  auto body = plainBody(header, old.version, old.unsyncEachFrame, stored, scratch);
  if (!body) return true;
  const auto reencoded = reencodeFor23(header.id, *body);
  if (reencoded) body = *reencoded;
  return appendFrameHeader(header.id, static_cast<uint32_t>(body->size()), 0, sink) && sink.append(*body);
}

bool appendFrame23(const Frame23& frame, ByteSink& sink) {
  return appendFrameHeader(frame.id, static_cast<uint32_t>(frame.body.size()), 0, sink) && sink.append(frame.body);
}

// A frame of a 2.4 tag that 2.3 knows in another form, or not at all (see
// id3v24_frames.h); the people of TIPL and TMCL are gathered for one IPLS
// after the walk.
bool convertFrame(const TagFrames& old, const FrameHeader& header, std::span<const uint8_t> stored,
                  ManagedFrames& managedFrames, const Id3v2Store& store, InvolvedPeople& people, ByteSink& sink) {
  const V24Fate fate = fateIn23(header.id);
  if (fate == V24Fate::LeaveOut) {
    noteLeftOut(header.id);
    return true;
  }
  std::vector<uint8_t> scratch;
  const auto body = plainBody(header, old.version, old.unsyncEachFrame, stored, scratch);
  switch (fate) {
    case V24Fate::RecordingTime: {
      // The Year field, read from this frame, is its whole timestamp: while it
      // is unchanged (or holds just the same year) TYER gets the year and
      // TDAT and TIME the rest; a new Year stands alone, since the old day
      // and time were another year's. A TYER met first keeps its place.
      const ManagedFrame& year = managedFrameOf(Field::Year);
      const RecordingTime time = body ? recordingTimeFrames(*body) : RecordingTime{};
      const std::string_view stored = textOf(store[Field::Year]);
      const bool sameTime = !time.year.empty() && (stored == time.text || stored == time.year);
      if (!sameTime || managedFrames.written(Field::Year)) return managedFrames.writeOnce(year);
      if (!managedFrames.writeOnce(year, time.year)) return false;
      return std::all_of(time.frames.begin(), time.frames.end(),
                         [&](const Frame23& frame) { return appendFrame23(frame, sink); });
    }
    case V24Fate::OriginalTime: {
      const auto year = body ? originalYearFrame(*body) : std::nullopt;
      if (!year) {
        noteLeftOut(header.id);
        return true;
      }
      return appendFrame23(*year, sink);
    }
    case V24Fate::People:
      if (body) people.add(*body);
      return true;
    case V24Fate::Carry:
    case V24Fate::LeaveOut: break;
  }
  return true;
}

// Measures the tag at the start of an open file of `fileLength` bytes: 0 with
// its whole length (0 when the file has no tag of version 2.3 or 2.4), or 3
// when its size cannot be trusted or, with `flagsMatter`, its header carries
// a flag the version does not define.
int32_t measureOldTag(File& file, uint64_t fileLength, bool flagsMatter, uint64_t& length) {
  length = 0;
  uint8_t start[kHeaderSize];
  const int64_t got = file.seek(0) ? file.read(start, sizeof start) : -1;
  if (got < 0) return kV2OldTagUnreadable;
  TagHeader header;
  switch (parseHeader({start, static_cast<std::size_t>(got)}, fileLength, header)) {
    case HeaderStatus::Absent: return kV2Written;
    case HeaderStatus::BadSize: return kV2OldTagUnreadable;
    case HeaderStatus::BadFlags:
      if (flagsMatter) return kV2OldTagUnreadable;
      break;
    case HeaderStatus::Ok: break;
  }
  length = header.length;
  return kV2Written;
}

// Reads the old tag of `length` bytes (in a buffer of its length plus 100
// bytes) and appends the new frames after walking it.
int32_t appendFramesAfterOldTag(File& source, uint64_t length, int64_t targetLength, const Id3v2Store& store,
                                ByteSink& sink) {
  CountedBuffer oldTag(length + 100);
  if (!oldTag.ok() || !source.seek(0) || source.read(oldTag.data(), length) != static_cast<int64_t>(length)) {
    return kV2OldTagUnreadable;
  }
  const std::span<uint8_t> tag(oldTag.bytes(), length);
  TagHeader header;
  TagFrames frames;
  if (parseHeader(tag, length, header) != HeaderStatus::Ok || !openFrames(header, tag, frames)) {
    return kV2OldTagUnreadable;
  }
  switch (appendFrames(&frames, targetLength, store, sink)) {
    case WalkEnd::Done: return kV2Written;
    case WalkEnd::FrameTooLarge: return kV2FrameTooLarge;
    case WalkEnd::WriteFailed: return kV2TempWriteFailed;
  }
  return kV2TempWriteFailed;
}

// The walk of the old tag's frames (see appendFrames in id3v2_writer.h).
WalkEnd walkOldFrames(const TagFrames& old, int64_t targetLength, const Id3v2Store& store, ManagedFrames& managedFrames,
                      ByteSink& sink) {
  FrameWalk walk(old);
  InvolvedPeople people;
  bool damaged = false;
  while (const auto header = walk.next()) {
    const int64_t size = static_cast<int32_t>(header->size);
    const bool beyondFile = size < 0 || size >= targetLength;
    // A frame the file could hold but that is too large to take in memory is
    // refused, even when it also runs past the old tag.
    if (!beyondFile && header->size > kMaxOldFrameBody) return WalkEnd::FrameTooLarge;
    const auto stored = beyondFile || !isFrameId(header->id) ? std::nullopt : walk.body(header->size);
    if (!stored) {
      // Impossible: taken as an empty id of size 1, which nothing carries.
      walk.skip(1);
      damaged = true;
      continue;
    }
    if (const ManagedFrame* managed = findManaged(header->id)) {
      if (!managedFrames.writeOnce(*managed)) return WalkEnd::WriteFailed;
    } else if (damaged) {
      continue;
    } else if (old.version == 4 && fateIn23(header->id) != V24Fate::Carry) {
      if (!convertFrame(old, *header, *stored, managedFrames, store, people, sink)) return WalkEnd::WriteFailed;
    } else if (!carryFrame(old, *header, *stored, sink)) {
      return WalkEnd::WriteFailed;
    }
  }
  if (const auto ipls = people.frame(); ipls && !appendFrame23(*ipls, sink)) return WalkEnd::WriteFailed;
  return WalkEnd::Done;
}

// The new tag's beginning in the temporary file: a provisional header, then
// the frames, after a walk of the old tag when the target has one, whose
// length goes to `oldLength`.
int32_t writeFrames(File& tempFile, File& source, int64_t targetLength, const Id3v2Store& store, uint64_t& oldLength) {
  FileAppender out(tempFile);
  out.append(tagHeader(0).value());  // provisional: the size is known only at the end
  if (const int32_t r = measureOldTag(source, static_cast<uint64_t>(targetLength), true, oldLength); r != 0) {
    return r;
  }
  if (oldLength == 0) {
    if (appendFrames(nullptr, targetLength, store, out) != WalkEnd::Done) return kV2TempWriteFailed;
  } else if (const int32_t r = appendFramesAfterOldTag(source, oldLength, targetLength, store, out); r != 0) {
    return r;
  }
  return out.flush() ? kV2Written : kV2TempWriteFailed;
}

// The size counts everything after the header: the frames and the padding.
int32_t writeFinalHeader(File& tempFile) {
  const int64_t soFar = tempFile.size();
  const int64_t tagSize = soFar - static_cast<int64_t>(kHeaderSize) + static_cast<int64_t>(kPaddingSize);
  if (soFar < 0 || tagSize > UINT32_MAX || !tempFile.seek(0)) return kV2HeaderNotWritten;
  const auto header = tagHeader(static_cast<uint32_t>(tagSize));
  if (!header) return kV2HeaderNotWritten;
  if (!tempFile.writeAll(header->data(), header->size())) return kV2TempWriteFailed;
  return kV2Written;
}

}  // namespace

bool appendManagedFrame(const ManagedFrame& frame, std::string_view text, ByteSink& sink) {
  const std::vector<uint8_t> body = managedBody(frame.payload, text);
  if (body.size() > UINT32_MAX) return false;
  const auto id = std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(frame.id.data()), 4);
  return appendFrameHeader(id, static_cast<uint32_t>(body.size()), frame.statusFlags, sink) && sink.append(body);
}

WalkEnd appendFrames(const TagFrames* old, int64_t targetLength, const Id3v2Store& store, ByteSink& sink) {
  ManagedFrames managedFrames(store, sink);
  if (old != nullptr) {
    if (const WalkEnd end = walkOldFrames(*old, targetLength, store, managedFrames, sink); end != WalkEnd::Done)
      return end;
  }
  for (const auto& frame : kManagedFrames) {
    if (!managedFrames.writeOnce(frame)) return WalkEnd::WriteFailed;
  }
  return WalkEnd::Done;
}

// The target is opened for writing and so holds its writer lock
// (share_mode.h) from the first read of its old tag to its replacement: no
// other writer or replacer can change it in between, and while one does,
// the command ends with 5 and changes nothing.
int32_t writeId3v2(std::string_view target, const Id3v2Store& store) {
  leftOutFrames().clear();
  if (isReadOnly(target)) return kV2ReadOnly;

  TempFileGuard temp;
  if (!makeTempFile(temp)) return kV2NoTempFile;
  File source = File::open(target, File::Mode::ReadWriteExisting);
  if (!source.isOpen()) return kV2TargetUnreadable;
  const int64_t targetLength = std::max<int64_t>(source.size(), 0);
  File& tempFile = temp.file;
  uint64_t oldLength = 0;
  if (const int32_t r = writeFrames(tempFile, source, targetLength, store, oldLength); r != 0) return r;

  NormalAttributes attributes(target);
  if (const int32_t r = writeFinalHeader(tempFile); r != 0) return r;

  static constexpr uint8_t kPadding[kPaddingSize] = {};
  if (!tempFile.seek(0, SEEK_END) || !tempFile.writeAll(kPadding, sizeof kPadding)) return kV2TempWriteFailed;
  if (const int32_t r = appendTargetTail(source, static_cast<int64_t>(oldLength), tempFile); r != 0) return r;
  return replaceTarget(tempFile, source, target);
}

int32_t removeId3v2(std::string_view target) {
  if (isReadOnly(target)) return kV2ReadOnly;
  File source = File::open(target, File::Mode::ReadWriteExisting);
  if (!source.isOpen()) return kV2TargetUnreadable;
  const int64_t targetLength = source.size();
  if (targetLength < 0) return kV2TargetUnreadable;
  // The size is all that removal needs, so a header flag this version does
  // not define does not stop it.
  uint64_t length = 0;
  if (const int32_t r = measureOldTag(source, static_cast<uint64_t>(targetLength), false, length); r != 0) return r;
  if (length == 0) return kV2Written;

  TempFileGuard temp;
  if (!makeTempFile(temp)) return kV2NoTempFile;
  NormalAttributes attributes(target);
  if (const int32_t r = appendTargetTail(source, static_cast<int64_t>(length), temp.file); r != 0) return r;
  return replaceTarget(temp.file, source, target);
}

}  // namespace vek::tags
