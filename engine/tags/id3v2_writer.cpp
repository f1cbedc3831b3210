// Writing and removing the ID3v2 tag (see id3v2_writer.h).
#include "engine/tags/id3v2_writer.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/tags/counted_alloc.h"
#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vek::tags {
namespace {

using platform::File;

constexpr uint32_t kMaxTagSize = 0x0FFFFFFF;  // 28 bits of synchsafe size
constexpr std::size_t kPaddingSize = 10;

std::array<uint8_t, kHeaderSize> tagHeader(uint32_t size) {
  std::vector<uint8_t> bytes;
  platform::ByteWriter w(bytes);
  w.putText("ID3");
  w.putU8(3);  // version 2.3.0
  w.putU8(0);
  w.putU8(0);  // no unsynchronisation, no extended header
  w.putSynchsafe28(size);
  std::array<uint8_t, kHeaderSize> header{};
  std::memcpy(header.data(), bytes.data(), kHeaderSize);
  return header;
}

bool appendFrameHeader(std::span<const uint8_t, 4> id, uint32_t size, uint8_t status, ByteSink& sink) {
  const uint8_t header[kFrameHeaderSize] = {id[0], id[1], id[2], id[3],
                                            static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size),
                                            status, 0};
  return sink.append(header);
}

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

}  // namespace

bool appendManagedFrame(const ManagedFrame& frame, std::string_view text, ByteSink& sink) {
  const std::vector<uint8_t> body = managedBody(frame.payload, text);
  if (body.size() > UINT32_MAX) return false;
  const auto id = std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(frame.id.data()), 4);
  return appendFrameHeader(id, static_cast<uint32_t>(body.size()), frame.statusFlags, sink) && sink.append(body);
}

WalkEnd appendFrames(const TagFrames* old, int64_t targetLength, const Id3v2Store& store, ByteSink& sink) {
  std::bitset<kFieldCount> written;
  const auto writeManaged = [&](const ManagedFrame& frame) {
    written.set(static_cast<std::size_t>(frame.field));
    return appendManagedFrame(frame, textOf(store[frame.field]), sink);
  };

  if (old != nullptr) {
    const auto frames = old->frames;
    bool damaged = false;
    for (std::size_t at = 0; at + kFrameHeaderSize < frames.size() && frames[at] != 0;) {
      FrameHeader header = readFrameHeader(frames, at, old->version);
      const int64_t size = static_cast<int32_t>(header.size);
      const bool beyondFile = size < 0 || size >= targetLength;
      // A frame the file could hold but that is too large to take in memory is
      // refused, even when it also runs past the old tag.
      if (!beyondFile && header.size > kMaxOldFrameBody) return WalkEnd::FrameTooLarge;
      if (beyondFile || header.size > frames.size() - at - kFrameHeaderSize || !isFrameId(header.id)) {
        header.id = {0, 0, 0, 0};
        header.size = 1;
        damaged = true;
      }
      const ManagedFrame* managed = findManaged(header.id);
      if (managed != nullptr) {
        if (!written.test(static_cast<std::size_t>(managed->field)) && !writeManaged(*managed)) {
          return WalkEnd::WriteFailed;
        }
      } else if (!damaged) {
        if (!carryFrame(*old, header, frames.subspan(at + kFrameHeaderSize, header.size), sink)) {
          return WalkEnd::WriteFailed;
        }
      }
      at += kFrameHeaderSize + header.size;
    }
  }
  for (const auto& frame : kManagedFrames) {
    if (!written.test(static_cast<std::size_t>(frame.field)) && !writeManaged(frame)) return WalkEnd::WriteFailed;
  }
  return WalkEnd::Done;
}

// The target is opened for writing and so holds its writer lock
// (share_mode.h) from the first read of its old tag to its replacement: no
// other writer or replacer can change it in between, and while one does,
// the command ends with 5 and changes nothing.
int32_t writeId3v2(std::string_view target, const Id3v2Store& store) {
  if (isReadOnly(target)) return kV2ReadOnly;

  TempFileGuard temp;
  if (!makeTempFile(temp)) return kV2NoTempFile;
  File source = File::open(target, File::Mode::ReadWriteExisting);
  if (!source.isOpen()) return kV2TargetUnreadable;
  const int64_t targetLength = std::max<int64_t>(source.size(), 0);
  File& tempFile = temp.file;
  uint64_t oldLength = 0;
  {
    FileAppender out(tempFile);
    out.append(tagHeader(0));  // provisional: the size is known only at the end
    if (const int32_t r = measureOldTag(source, static_cast<uint64_t>(targetLength), true, oldLength); r != 0) {
      return r;
    }
    if (oldLength == 0) {
      if (appendFrames(nullptr, targetLength, store, out) != WalkEnd::Done) return kV2TempWriteFailed;
    } else if (const int32_t r = appendFramesAfterOldTag(source, oldLength, targetLength, store, out); r != 0) {
      return r;
    }
    if (!out.flush()) return kV2TempWriteFailed;
  }

  NormalAttributes attributes(target);
  const int64_t soFar = tempFile.size();
  // The size counts everything after the header: the frames and the padding.
  const int64_t tagSize = soFar - static_cast<int64_t>(kHeaderSize) + static_cast<int64_t>(kPaddingSize);
  if (soFar < 0 || tagSize > kMaxTagSize || !tempFile.seek(0)) return kV2HeaderNotWritten;
  const auto header = tagHeader(static_cast<uint32_t>(tagSize));
  if (!tempFile.writeAll(header.data(), header.size())) return kV2TempWriteFailed;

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
