// Reading an ID3v2 tag (see id3v2_reader.h).
#include "engine/tags/id3v2_reader.h"

#include <cstring>
#include <vector>

#include "engine/tags/counted_alloc.h"
#include "engine/tags/id3v2_format.h"
#include "engine/tags/id3v2_frame_walk.h"
#include "platform/file.h"

namespace vek::tags {
namespace {

// Turns the frames of an ID3v2 tag into one optional text per field. Both entry points, one for
// bytes in memory and one for a path, have the header checked first and then give a writable copy
// of the whole tag to readTag, which opens the frame area and lets readFrames walk it. The path
// version moves the texts into the store only after that walk has succeeded.
bool isId(std::span<const uint8_t, 4> id, const char* text) { return std::memcmp(id.data(), text, 4) == 0; }

void readFrames(const TagFrames& tag, Id3v2Texts& texts) {
  bool yearFromRecordingTime = false;
  std::vector<uint8_t> scratch;
  FrameWalk walk(tag);
  while (const auto frame = walk.next()) {
    const FrameHeader& header = *frame;
    if (!isFrameId(header.id)) break;
    // Taken before the frame is known to be wanted, because taking the body also moves the walk on
    // to the next header.
    const auto stored = walk.body(header.size);
    if (!stored) break;  // runs past the tag: the tag ends here

    const ManagedFrame* managed = findManaged(header.id);
    bool recordingTime = false;
    if (managed == nullptr && tag.version == 4 && isId(header.id, "TDRC")) {
      managed = &managedFrameOf(Field::Year);
      recordingTime = true;
    }
    if (managed == nullptr) continue;
    auto& slot = texts[static_cast<std::size_t>(managed->field)];
    // The first of repeated frames counts; a "TYER" still wins over "TDRC".
    if (slot && !(yearFromRecordingTime && managed->field == Field::Year && !recordingTime)) continue;
    const auto body = plainBody(header, tag.version, tag.unsyncEachFrame, *stored, scratch);
    // The slot stays as it was, so a later frame of the same field can still fill it.
    if (!body) continue;
    slot = extractText(managed->payload, *body);
    // With TDRC, TYER, TYER in that order, the first TYER replaces the recording time and clears
    // this flag, so the second is passed over.
    if (managed->field == Field::Year) yearFromRecordingTime = recordingTime;
  }
}

int32_t headerResult(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::Ok: return kV2Read;
    case HeaderStatus::Absent: return kV2NoTag;
    case HeaderStatus::BadSize:
    case HeaderStatus::BadFlags: return kV2DamagedHeader;
  }
  return kV2DamagedHeader;
}

// The frames of a whole tag (changed in place where unsynchronisation is
// undone) into `texts`.
int32_t readTag(const TagHeader& header, std::span<uint8_t> tag, Id3v2Texts& texts) {
  TagFrames frames;
  if (!openFrames(header, tag, frames)) return kV2DamagedHeader;
  readFrames(frames, texts);
  return kV2Read;
}

}  // namespace

int32_t parseId3v2(std::span<const uint8_t> start, uint64_t fileLength, Id3v2Texts& texts) {
  TagHeader header;
  if (const int32_t r = headerResult(parseHeader(start, fileLength, header)); r != kV2Read) return r;
  // The header was checked against the file's length, not against `start`: a 5000-byte tag with
  // only 4096 bytes given ends here, before the copy could run past them.
  if (start.size() < header.length) return kV2CannotOpen;
  std::vector<uint8_t> tag(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(header.length));
  return readTag(header, tag, texts);
}

int32_t readId3v2(std::string_view path, Id3v2Store& store) {
  // Emptied before the open, so a missing file or one without a tag leaves no texts of the file
  // read before.
  releaseStore(store);
  platform::File file = platform::File::open(path, platform::File::Mode::Read);
  if (!file.isOpen()) return kV2CannotOpen;
  const int64_t fileLength = file.size();
  uint8_t start[kHeaderSize];
  // An unknown size joins the read failure as -1; a file under ten bytes is no failure here, and
  // parseHeader judges the short span.
  const int64_t got = fileLength < 0 ? -1 : file.read(start, sizeof start);
  if (got < 0) return kV2CannotOpen;
  TagHeader header;
  const auto status = parseHeader({start, static_cast<std::size_t>(got)}, static_cast<uint64_t>(fileLength), header);
  if (const int32_t r = headerResult(status); r != kV2Read) return r;

  CountedBuffer tag(header.length);
  if (!tag.ok()) return kV2CannotOpen;
  // These bytes are already consumed from the file, so the read below continues right behind them.
  std::memcpy(tag.data(), start, kHeaderSize);
  const auto rest = static_cast<int64_t>(header.length - kHeaderSize);
  if (file.read(tag.data() + kHeaderSize, static_cast<std::size_t>(rest)) != rest) return kV2CannotOpen;
  file.close();

  Id3v2Texts texts;
  if (const int32_t r = readTag(header, {tag.bytes(), tag.size()}, texts); r != kV2Read) return r;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!texts[i]) continue;
    Id3v2Entry& entry = store.entries[i];
    if (!storeText(entry, *texts[i])) return kV2CannotOpen;
    entry.size = static_cast<int32_t>(texts[i]->size());
  }
  return kV2Read;
}

}  // namespace vek::tags
