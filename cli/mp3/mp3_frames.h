// MPEG audio Layer III frames as vek handles them when it joins the streams
// of several encodes: the frame header, the info frame that may stand first,
// and a reader that walks a file frame by frame without holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vek::cli {

struct FrameHeader {
  int version = 1;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int bitrateKbps = 0;
  uint32_t sampleRate = 0;
  bool padding = false;
  bool mono = false;
  bool crc = false;
  uint32_t size = 0;  // bytes of the whole frame, header included
  int samples() const { return version == 1 ? 1152 : 576; }
  int granules() const { return version == 1 ? 2 : 1; }
  // Bytes of side information after the 4-byte header (and the CRC word).
  int sideInfoBytes() const;
};

// The header at the start of `bytes`; nullopt unless it is a Layer III header
// with a valid bit rate index (free format is not one) and sample rate.
std::optional<FrameHeader> parseFrameHeader(std::span<const uint8_t> bytes);

// The frame size in bytes for a bit rate at the shape of `like`, without
// padding (how an info frame is sized).
uint32_t frameBytes(const FrameHeader& like, int bitrateKbps);

// The bit rate index (1 to 14) of a rate at a version; 0 when it has none.
int bitrateIndex(int version, int bitrateKbps);
// The bit rate of an index 1 to 14 at a version.
int bitrateAt(int version, int index);

// "Xing" or "Info" when the frame carries the info tag of a stream, else
// the empty text. The tag stands right after the side information.
std::string infoTagName(std::span<const uint8_t> frame);

// The frame libmp3lame writes first for VBR and fills in at the end of the
// encode: a header and zero bytes. An encode stopped before its end leaves it
// so; it stands where the info frame will, and holds no audio.
bool isInfoPlaceholder(std::span<const uint8_t> frame);

// Counts the whole audio frames of an MP3 file that another process is still
// writing, reading only what was added since the last count. A first frame
// that is an info frame or its placeholder is not counted.
class GrowingStreamCount {
 public:
  explicit GrowingStreamCount(std::string path) : path_(std::move(path)) {}
  ~GrowingStreamCount();
  GrowingStreamCount(const GrowingStreamCount&) = delete;
  GrowingStreamCount& operator=(const GrowingStreamCount&) = delete;

  // The audio frames written so far; it stays where it was once the file
  // holds bytes that are no frame.
  uint64_t update();

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t offset_ = 0;  // where the next frame starts
  uint64_t frames_ = 0;
  bool first_ = true;
  bool broken_ = false;
};

// Reads whole frames in order from a source of bytes (a file from a given
// byte offset).
class FrameReader {
 public:
  // Reads up to n bytes, fewer only at the end of the source; -1 on error.
  using ReadSome = std::function<int64_t(void* buffer, std::size_t n)>;

  explicit FrameReader(ReadSome read) : read_(std::move(read)) {}
  // The next frame's bytes, or nullopt at the end of the file or at bytes
  // that are no frame (then failed() is true).
  std::optional<std::span<const uint8_t>> next();
  bool failed() const { return failed_; }
  const FrameHeader& header() const { return header_; }

 private:
  bool fill(size_t want);

  ReadSome read_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  FrameHeader header_;
};

}  // namespace vek::cli
