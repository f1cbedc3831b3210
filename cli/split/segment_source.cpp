// See segment_source.h.
#include "cli/split/segment_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <vek/file_sharing.h>
#include "cli/core/byte_reader.h"

namespace vek::cli {

namespace {

// How the engine finds the samples when it does not walk the chunks: the
// first "data" in the opening 100 bytes, the samples 8 bytes on.
constexpr size_t kSearchLength = 100;
constexpr uint64_t kWavHeaderBytes = 44;
constexpr size_t kCopyBlock = 256 * 1024;

bool acceptedRate(uint32_t rate) {
  for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u}) {
    if (r == rate) return true;
  }
  return false;
}

std::optional<uint64_t> searchedDataOffset(const uint8_t* head, size_t length) {
  for (size_t p = 0; p + 4 <= length && p < kSearchLength; ++p) {
    if (std::memcmp(head + p, "data", 4) == 0) return p + 8;
  }
  return std::nullopt;
}

std::array<uint8_t, kWavHeaderBytes> wavHeader(const PcmSource& s, uint64_t frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames * s.frameBytes());
  std::array<uint8_t, kWavHeaderBytes> h{};
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(h.data(), "RIFF", 4);
  put32(4, 36 + dataBytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, s.channels);
  put32(24, s.sampleRate);
  put32(28, s.sampleRate * s.frameBytes());
  put16(32, static_cast<uint16_t>(s.frameBytes()));
  put16(34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  put32(40, dataBytes);
  return h;
}

}  // namespace

std::optional<PcmSource> locateSplittableSamples(const std::string& path) {
  // Only a regular file: opening a FIFO would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto source = locateSplittableSamples(fd);
  close(fd);
  return source;
}

std::optional<PcmSource> locateSplittableSamples(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto length = static_cast<int64_t>(st.st_size);
  std::array<uint8_t, kSearchLength + 4> head{};
  const ssize_t got = pread(fd, head.data(), head.size(), 0);
  if (got < static_cast<ssize_t>(kSearchLength)) return std::nullopt;
  if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0 ||
      std::memcmp(head.data() + 12, "fmt ", 4) != 0) {
    return std::nullopt;
  }
  ByteReader fmt(std::span<const uint8_t>(head.data() + 16, 20));
  const uint32_t fmtSize = fmt.u32le();
  const uint16_t tag = fmt.u16le();
  PcmSource s;
  s.channels = fmt.u16le();
  s.sampleRate = fmt.u32le();
  fmt.skip(6);
  const uint16_t bits = fmt.u16le();
  if (tag != 1 || bits != 16 || (s.channels != 1 && s.channels != 2) || !acceptedRate(s.sampleRate)) {
    return std::nullopt;
  }
  // The chunk after "fmt " must be "data", where the byte search finds it too.
  const uint64_t dataChunk = 20 + static_cast<uint64_t>(fmtSize) + (fmtSize & 1);
  auto searched = searchedDataOffset(head.data(), static_cast<size_t>(got));
  if (!searched || *searched != dataChunk + 8 || dataChunk + 8 > static_cast<uint64_t>(length)) {
    return std::nullopt;
  }
  ByteReader data(std::span<const uint8_t>(head.data() + dataChunk + 4, 4));
  const uint32_t declared = data.u32le();
  s.dataOffset = dataChunk + 8;
  const uint64_t bytes = static_cast<uint64_t>(length) - s.dataOffset;
  // Samples to the end of the file, as a chunk that overruns it (or a
  // streaming writer's 0 or 0xFFFFFFFF) means; a shorter chunk has others
  // after it, which the engine would read as samples or skip.
  if (declared != 0 && declared != 0xFFFFFFFFu && declared < bytes) return std::nullopt;
  s.sampleFrames = bytes / s.frameBytes();
  return s;
}

std::string writeSegmentWav(int inputFd, const PcmSource& source, uint64_t first, uint64_t count,
                            const std::string& outputPath) {
  vek::SharedFile out = vek::SharedFile::open(outputPath, vek::SharedFile::Mode::CreateNew, 0600);
  if (!out.isOpen()) return "cannot create " + outputPath + ": " + std::strerror(errno);
  const auto header = wavHeader(source, count);
  if (!out.writeAll(header.data(), header.size())) return "cannot write " + outputPath + ": " + std::strerror(errno);
  // Reads at explicit offsets: the descriptor's own position may be shared
  // with other processes that copy other segments from it.
  auto offset = static_cast<off_t>(source.dataOffset + first * source.frameBytes());
  uint64_t left = count * source.frameBytes();
  // The kernel copies without the bytes passing through here; where it
  // cannot (another file system on an old kernel), the loop below does.
  while (left > 0) {
    const ssize_t copied = copy_file_range(inputFd, &offset, out.fd(), nullptr,
                                           static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)), 0);
    if (copied <= 0) break;
    left -= static_cast<uint64_t>(copied);
  }
  std::vector<uint8_t> buffer(left > 0 ? kCopyBlock : 0);
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    const ssize_t got = pread(inputFd, buffer.data(), want, offset);
    if (got != static_cast<ssize_t>(want)) return "cannot read the input: the file changed";
    if (!out.writeAll(buffer.data(), want)) return "cannot write " + outputPath + ": " + std::strerror(errno);
    offset += got;
    left -= want;
  }
  if (!out.close()) return "cannot write " + outputPath + ": " + std::strerror(errno);
  return {};
}

}  // namespace vek::cli
