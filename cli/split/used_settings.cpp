// See used_settings.h.
#include "cli/split/used_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <sstream>

#include "cli/input/wav_file.h"
#include "cli/mp3/mp3_frames.h"

namespace vek::cli {

namespace {

// The first frame's header, after an ID3v2 tag if there is one.
std::optional<FrameHeader> firstFrame(const std::string& path) {
  // Without the close-on-exec flag a child process started meanwhile would inherit the descriptor.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<uint8_t, 10> id3{};
  off_t start = 0;
  // A file shorter than ten bytes fails the length test and is read from offset 0, as one without
  // a tag.
  if (pread(fd, id3.data(), id3.size(), 0) == static_cast<ssize_t>(id3.size()) && id3[0] == 'I' && id3[1] == 'D' &&
      id3[2] == '3') {
    // The tag size is four bytes of 7 bits each, high byte first, and leaves out the ten-byte
    // header. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio is sought from offset
    // 267.
    start = 10 + ((id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F));
  }
  off_t offset = start;
  // The reader pulls its bytes through this callback, which moves the offset on by what each read
  // returned. It uses the descriptor, so the header is taken out before the close.
  FrameReader reader([fd, &offset](void* buffer, std::size_t n) -> int64_t {
    const ssize_t got = pread(fd, buffer, n, offset);
    if (got > 0) offset += got;
    return got;
  });
  std::optional<FrameHeader> header;
  if (reader.next()) header = reader.header();
  close(fd);
  return header;
}

std::string kilohertz(uint32_t hertz) {
  // Dividing by a double keeps the fraction, and the stream drops trailing zeros: 22050 gives
  // "22.05 kHz", 48000 gives "48 kHz".
  std::ostringstream out;
  out << hertz / 1000.0 << " kHz";
  return out.str();
}

std::string mpegName(int version) { return version == 1 ? "MPEG-1" : version == 2 ? "MPEG-2" : "MPEG-2.5"; }

}  // namespace

std::optional<std::string> changedSettingsLine(const std::string& inputPosix, const std::string& mp3Posix,
                                               const EncodeSettings& settings) {
  const std::optional<FrameHeader> used = firstFrame(mp3Posix);
  if (!used) return std::nullopt;
  uint32_t askedRate = static_cast<uint32_t>(settings.outputSampleRate);
  // A rate of 0 asks for none in particular, so the input WAV's own rate is the one to compare
  // with.
  if (askedRate == 0) {
    const std::optional<WavInfo> wav = readWavInfo(inputPosix);
    if (!wav) return std::nullopt;
    askedRate = wav->sampleRate;
  }
  // Only a constant bit rate has one bit rate to compare; a VBR stream's
  // first frame is its info frame, whose bit rate says nothing.
  const bool constant = !settings.vbr && settings.abrBitrate == 0;
  const bool rateChanged = used->sampleRate != askedRate;
  const bool bitrateChanged = constant && used->bitrateKbps != settings.bitrate;
  if (!rateChanged && !bitrateChanged) return std::nullopt;
  // With 320 kbit/s asked at 22.05 kHz and 160 used, the line reads "Encoding as 22.05 kHz MPEG-2
  // Layer III, 160 kbit/s (asked: 320 kbit/s at 22.05 kHz; libmp3lame's choice)".
  std::ostringstream line;
  line << "Encoding as " << kilohertz(used->sampleRate) << " " << mpegName(used->version) << " Layer III";
  if (constant) line << ", " << used->bitrateKbps << " kbit/s";
  line << " (asked: ";
  if (constant) line << settings.bitrate << " kbit/s at ";
  line << kilohertz(askedRate) << "; libmp3lame's choice)\n";
  return line.str();
}

}  // namespace vek::cli
