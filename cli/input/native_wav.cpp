// See native_wav.h.
#include "cli/input/native_wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/byte_io.h"

namespace vek::cli {

namespace {

constexpr std::size_t kHeaderArea = 136;  // what the engine reads before it walks the chunks
constexpr std::size_t kFixedFormatAt = 20;

bool readAt(int fd, int64_t at, uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(at) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

struct Judgement {
  bool read = false;  // the file could be opened and is a regular file
  std::optional<std::string> refusal;
  wav::WavChunks chunks;
};

// The fields at fault, each with its byte offset (the format chunk's body
// starts at `at`).
std::optional<std::string> fieldProblems(const wav::FormatFields& f, int64_t at) {
  std::string problems;
  auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  auto byte = [&](int k) { return std::to_string(at + k); };
  if (f.formatTag != wav::kFormatPcm) {
    add("the format tag (byte " + byte(0) + ") is " + std::to_string(f.formatTag) + ", not 1 (PCM)");
  }
  if (f.bitsPerSample != 16) {
    add("the bits per sample (byte " + byte(14) + ") are " + std::to_string(f.bitsPerSample) + ", not 16");
  }
  if (f.channels != 1 && f.channels != 2) {
    add("the channel count (byte " + byte(2) + ") is " + std::to_string(f.channels) + ", not 1 or 2");
  }
  if (!wav::isAcceptedRate(f.sampleRate)) {
    add("the sample rate (byte " + byte(4) + ") is " + std::to_string(f.sampleRate) +
        " Hz, not one of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000");
  }
  if (problems.empty()) return std::nullopt;
  return problems;
}

std::optional<std::string> judgeFormat(int fd, std::span<const uint8_t> area, const wav::WavChunks& chunks) {
  if (chunks.overrunBeforeFormat) return "a chunk runs past the end of the file before the format chunk";
  // Without a format chunk the engine reads the fields where the canonical
  // layout has them (missing bytes read as zeros).
  if (!chunks.format.found()) {
    return fieldProblems(wav::readFormat(area.subspan(kFixedFormatAt, wav::kPlainFormatSize)), kFixedFormatAt);
  }
  std::vector<uint8_t> body(static_cast<std::size_t>(
      std::min<int64_t>(chunks.format.size, static_cast<int64_t>(wav::kExtensibleFormatSize))));
  if (body.size() < wav::kPlainFormatSize || !readAt(fd, chunks.format.body, body.data(), body.size())) {
    return "the format chunk is " + std::to_string(chunks.format.size) + " bytes, shorter than 16";
  }
  return fieldProblems(wav::readFormat(body), chunks.format.body);
}

Judgement judge(const std::string& path) {
  Judgement j;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return j;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    j.read = true;
    const auto length = static_cast<int64_t>(st.st_size);
    // The engine clears its header area first: missing bytes read as zeros.
    std::array<uint8_t, kHeaderArea> area{};
    readAt(fd, 0, area.data(), static_cast<std::size_t>(std::min<int64_t>(length, kHeaderArea)));
    platform::ByteReader r(area);
    if (!r.match("RIFF")) {
      j.refusal = "bytes 0 to 3 are not \"RIFF\": this is not a RIFF file";
    } else if (r.seek(8); !r.match("WAVE")) {
      j.refusal = "bytes 8 to 11 are not \"WAVE\": this RIFF file is not a WAV file";
    } else {
      j.chunks = wav::walkChunks(length, [&](int64_t at, std::array<uint8_t, wav::kChunkHeader>& out) {
        return readAt(fd, at, out.data(), out.size());
      });
      j.refusal = judgeFormat(fd, area, j.chunks);
    }
  }
  close(fd);
  return j;
}

}  // namespace

uint32_t acceptedRateFor(uint32_t rate) {
  uint32_t best = kAcceptedRates[0];
  for (uint32_t r : kAcceptedRates) {
    if (r <= rate) best = r;
  }
  return best;
}

bool engineTakesAsIs(const std::string& path) {
  Judgement j = judge(path);
  // A data chunk of size 0 is read to the end of the file by the engine but
  // as empty by libsndfile: such a file is converted, as libsndfile reads it.
  return j.read && !j.refusal && j.chunks.format.found() && j.chunks.data.found() && j.chunks.dataDeclared != 0;
}

bool engineHeaderPasses(const std::string& path) {
  Judgement j = judge(path);
  return j.read && !j.refusal;
}

std::optional<std::string> explainEngineRefusal(const std::string& path) { return judge(path).refusal; }

}  // namespace vek::cli
