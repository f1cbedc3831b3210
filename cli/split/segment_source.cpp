// See segment_source.h.
#include "cli/split/segment_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <vek/file_sharing.h>
#include "wav/wav_format.h"

namespace vek::cli {

namespace {

constexpr size_t kCopyBlock = 256 * 1024;

// A short read counts as a failure, so callers never look at a partly filled buffer.
bool readAt(int fd, int64_t at, uint8_t* out, size_t size) {
  return pread(fd, out, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

}  // namespace

std::optional<PcmSource> locateSplittableSamples(const std::string& path) {
  // Only a regular file: opening a FIFO would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  // The path may name something else since the check above: O_NONBLOCK keeps the open of a FIFO
  // from waiting, and the overload for descriptors tests the type again.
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
  std::array<uint8_t, 12> riff{};
  // Bytes 4 to 7, the size the RIFF header claims, are not looked at; the chunk walk gets the
  // file's real length instead.
  if (!readAt(fd, 0, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  const wav::WavChunks chunks = wav::walkChunks(length, [&](int64_t at, std::array<uint8_t, wav::kChunkHeader>& out) {
    return readAt(fd, at, out.data(), out.size());
  });
  if (!chunks.format.found() || !chunks.data.found() || chunks.format.size < int64_t{wav::kPlainFormatSize}) {
    return std::nullopt;
  }
  // Capped at the extensible size, so a format chunk that claims to be huge cannot make this
  // allocate or read as much.
  std::vector<uint8_t> body(
      static_cast<size_t>(std::min<int64_t>(chunks.format.size, int64_t{wav::kExtensibleFormatSize})));
  if (!readAt(fd, chunks.format.body, body.data(), body.size())) return std::nullopt;
  const wav::FormatFields format = wav::readFormat(body);
  if (!wav::isEncodable(format)) return std::nullopt;
  PcmSource s;
  s.channels = static_cast<uint16_t>(format.channels);
  s.sampleRate = format.sampleRate;
  s.dataOffset = static_cast<uint64_t>(chunks.data.body);
  // The division drops a partial frame at the end: 10 bytes of stereo are 2 frames of 4 bytes, and
  // 2 bytes are left out.
  s.sampleFrames = static_cast<uint64_t>(chunks.data.size) / s.frameBytes();
  return s;
}

std::string writeSegmentWav(int inputFd, const PcmSource& source, uint64_t first, uint64_t count,
                            const std::string& outputPath) {
  vek::SharedFile out = vek::SharedFile::open(outputPath, vek::SharedFile::Mode::CreateNew, 0600);
  if (!out.isOpen()) return "cannot create " + outputPath + ": " + std::strerror(errno);
  // The header gives the full data size before any sample is copied, so the file is complete only
  // when the empty text comes back.
  const auto header = wav::canonicalHeader(source.sampleRate, source.channels, count * source.frameBytes());
  if (!out.writeAll(header.data(), header.size())) return "cannot write " + outputPath + ": " + std::strerror(errno);
  // Reads at explicit offsets: the descriptor's own position may be shared
  // with other processes that copy other segments from it.
  auto offset = static_cast<off_t>(source.dataOffset + first * source.frameBytes());
  // In bytes, like the offset: for stereo data at 44, first = 1152 starts the copy at 44 + 1152 *
  // 4 = 4652.
  uint64_t left = count * source.frameBytes();
  // The kernel copies without the bytes passing through here; where it
  // cannot (another file system on an old kernel), the loop below does.
  while (left > 0) {
    // The call advances `offset` itself and leaves the input descriptor's position alone; the null
    // pointer means the output's own position is used and moved. It may copy less than asked,
    // hence the loop.
    const ssize_t copied = copy_file_range(inputFd, &offset, out.fd(), nullptr,
                                           static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)), 0);
    // An error and a copy of 0 bytes both end up in the loop below, which goes on from the current
    // `offset` and `left`, so what was already copied stays.
    if (copied <= 0) break;
    left -= static_cast<uint64_t>(copied);
  }
  // Stays empty when the kernel copied everything; the loop then does not run.
  std::vector<uint8_t> buffer(left > 0 ? kCopyBlock : 0);
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    const ssize_t got = pread(inputFd, buffer.data(), want, offset);
    // A read error and an input that has become shorter are both reported this way.
    if (got != static_cast<ssize_t>(want)) return "cannot read the input: the file changed";
    if (!out.writeAll(buffer.data(), want)) return "cannot write " + outputPath + ": " + std::strerror(errno);
    offset += got;
    left -= want;
  }
  // Checked because a file system may report a failed write only at close.
  if (!out.close()) return "cannot write " + outputPath + ": " + std::strerror(errno);
  return {};
}

}  // namespace vek::cli
