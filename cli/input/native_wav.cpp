// See native_wav.h.
#include "cli/input/native_wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/core/byte_reader.h"

namespace vek::cli {

namespace {

constexpr std::size_t kHeaderArea = 136;    // what the engine reads of a header
constexpr std::size_t kSearchWindow = 100;  // where it looks for "data"

struct Head {
  std::vector<uint8_t> bytes;  // up to kHeaderArea
  uint64_t fileSize = 0;
  bool read = false;
};

Head readHead(const std::string& path) {
  Head head;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return head;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head.fileSize = static_cast<uint64_t>(st.st_size);
    head.bytes.resize(kHeaderArea);
    std::size_t got = 0;
    while (got < kHeaderArea) {
      ssize_t n = read(fd, head.bytes.data() + got, kHeaderArea - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.bytes.resize(got);
    head.read = true;
  }
  close(fd);
  return head;
}

// Where the RIFF chunk walk finds the "data" chunk, and its size; nullopt
// when the walk does not reach one within the header area.
struct DataChunk {
  std::size_t offset;  // of its identifier
  uint32_t size;
};

std::optional<DataChunk> walkToData(std::span<const uint8_t> head) {
  ByteReader r(head);
  try {
    r.seek(12);
    while (r.remaining() >= 8) {
      std::size_t at = r.position();
      bool isData = r.match("data");
      if (!isData) r.skip(4);
      uint32_t size = r.u32le();
      if (isData) return DataChunk{at, size};
      r.skip(size + (size & 1));
    }
  } catch (const ByteOverrun&) {
  }
  return std::nullopt;
}

}  // namespace

bool isAcceptedRate(uint32_t rate) {
  return std::find(std::begin(kAcceptedRates), std::end(kAcceptedRates), rate) != std::end(kAcceptedRates);
}

uint32_t acceptedRateFor(uint32_t rate) {
  uint32_t best = kAcceptedRates[0];
  for (uint32_t r : kAcceptedRates) {
    if (r <= rate) best = r;
  }
  return best;
}

std::optional<std::string> engineHeaderRefusal(std::span<const uint8_t> bytes) {
  // The engine clears its header area first: missing bytes read as zeros.
  uint8_t area[kHeaderArea] = {};
  std::memcpy(area, bytes.data(), std::min(bytes.size(), kHeaderArea));
  ByteReader r(area);
  if (!r.match("RIFF")) return "bytes 0 to 3 are not \"RIFF\": this is not a RIFF file";
  r.seek(8);
  if (!r.match("WAVE")) return "bytes 8 to 11 are not \"WAVE\": this RIFF file is not a WAV file";
  r.seek(20);
  uint16_t formatTag = r.u16le();
  int16_t channels = r.s16le();
  uint32_t rate = r.u32le();
  r.seek(34);
  uint16_t bits = r.u16le();
  // The engine reads these fields at fixed offsets: a format chunk that is
  // not the first chunk is judged on whatever bytes stand there. Every field
  // at fault is named.
  std::string problems;
  auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  if (formatTag != 1) {
    add("the format tag (byte 20) is " + std::to_string(formatTag) + ", not 1 (PCM)");
  }
  if (bits != 16) add("the bits per sample (byte 34) are " + std::to_string(bits) + ", not 16");
  if (channels != 1 && channels != 2) {
    add("the channel count (byte 22) is " + std::to_string(channels) + ", not 1 or 2");
  }
  if (!isAcceptedRate(rate)) {
    add("the sample rate (byte 24) is " + std::to_string(rate) +
        " Hz, not one of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000");
  }
  if (problems.empty()) return std::nullopt;
  return problems;
}

bool engineTakesAsIs(const std::string& path) {
  Head head = readHead(path);
  if (!head.read || engineHeaderRefusal(head.bytes)) return false;
  // The format chunk must be the first one, or the fields above were read
  // from some other bytes.
  if (head.bytes.size() < 44 || std::memcmp(head.bytes.data() + 12, "fmt ", 4) != 0) return false;
  std::optional<DataChunk> data = walkToData(head.bytes);
  if (!data) return false;
  // The engine's search: the first "data" anywhere in the first 100 bytes.
  std::span<const uint8_t> window(head.bytes.data(), std::min(head.bytes.size(), kSearchWindow));
  auto found = std::search(window.begin(), window.end(), "data", "data" + 4);
  if (found == window.end() || static_cast<std::size_t>(found - window.begin()) != data->offset) {
    return false;
  }
  // Nothing after the samples (a truncated data chunk, or one whose size a
  // streaming writer left open, still ends at the end of the file).
  uint64_t dataEnd = data->offset + 8 + uint64_t{data->size};
  return dataEnd >= head.fileSize;
}

bool engineHeaderPasses(const std::string& path) {
  Head head = readHead(path);
  return head.read && !engineHeaderRefusal(head.bytes);
}

std::optional<std::string> explainEngineRefusal(const std::string& path) {
  Head head = readHead(path);
  if (!head.read) return std::nullopt;
  return engineHeaderRefusal(head.bytes);
}

}  // namespace vek::cli
