/*
 * Tells regular files from other paths and recognises foreign containers by comparing a file's
 * first bytes with a table of signatures. The two checks are independent and share no state.
 */
#include "cli/tags/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace vek::cli {
namespace {

struct Signature {
  // Offset of the signature in the file. Offset plus length must stay within the 12 bytes read;
  // "ftyp" at 4 ends at 8.
  std::size_t at;
  std::string_view bytes;
  const char* name;
};

// The first bytes of the audio and media containers that are not an MPEG
// audio stream. An MP3 file begins with a frame sync or "ID3".
constexpr Signature kContainers[] = {
    {0, "RIFF", "RIFF (WAV)"}, {0, "RIFX", "RIFF (WAV)"},
    {0, "RF64", "RF64 (WAV)"}, {0, "FORM", "IFF (AIFF)"},
    {0, "fLaC", "FLAC"},       {0, "OggS", "Ogg"},
    {4, "ftyp", "MP4"},        {0, "\x1A\x45\xDF\xA3", "Matroska"},
    {0, "caff", "CAF"},        {0, ".snd", "AU"},
    {0, "wvpk", "WavPack"},    {0, "MAC ", "Monkey's Audio"},
    {0, "MThd", "MIDI"},       {0, "\x30\x26\xB2\x75", "ASF"},
};

}  // namespace

bool isRegularFile(const std::string& posixPath) {
  struct stat st {};
  return ::stat(posixPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> otherContainer(const std::string& posixPath) {
  // Opening a FIFO for reading would block until a writer came; O_NONBLOCK makes it return at
  // once, and the fstat below then keeps it from being read.
  const int fd = ::open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 12> head{};
  struct stat st {};
  ssize_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      got = ::read(fd, head.data(), head.size());
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  // After a failed or skipped read the count is 0 or negative, so no entry passes the length test.
  for (const Signature& s : kContainers) {
    if (got >= static_cast<ssize_t>(s.at + s.bytes.size()) &&
        std::memcmp(head.data() + s.at, s.bytes.data(), s.bytes.size()) == 0) {
      return s.name;
    }
  }
  return std::nullopt;
}

}  // namespace vek::cli
