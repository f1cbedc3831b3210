/*
 * Decodes an MP3 with libmpg123 and gathers what its frames report, while a separate byte-level
 * scan finds the info tag of the first frame. The scan runs before decoding, and its result later
 * decides whether contentSamples subtracts the encoder's delay and padding. A probe that stops
 * early keeps the counts gathered so far, with decoded still false and error set.
 */
#include "tests/support/mp3_probe.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

namespace vek::test {
namespace {

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

}  // namespace

int samplesPerFrame(int mpegVersion) { return mpegVersion == 1 ? 1152 : 576; }

// Without a tag, 13824 decoded samples give 13824 - 1152 = 12672. A probe that failed before
// decoding anything, with no tag found, gives -1152, so check decoded first.
int64_t contentSamples(const Mp3Probe& probe) {
  return probe.infoFrame.empty() ? probe.samples - kLameUntrimmedSamples : probe.samples;
}

std::string infoFrameTag(const Bytes& mp3) {
  size_t p = 0;
  if (mp3.size() >= 10 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3') {
    // The ID3v2 size holds seven bits per byte and leaves out the 10-byte header: size bytes 0, 0,
    // 2, 1 mean 2 * 128 + 1 = 257, so the search starts at 267.
    const size_t size = (size_t{mp3[6] & 0x7Fu} << 21) | (size_t{mp3[7] & 0x7Fu} << 14) |
                        (size_t{mp3[8] & 0x7Fu} << 7) | size_t{mp3[9] & 0x7Fu};
    p = 10 + size;
  }
  while (p + 4 <= mp3.size() && !(mp3[p] == 0xFF && (mp3[p + 1] & 0xE0) == 0xE0)) ++p;
  // Also reached when the tag's stated size runs past the end of the data, because the search loop
  // then stops at once.
  if (p + 4 > mp3.size()) return {};
  const int version = (mp3[p + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const bool crc = (mp3[p + 1] & 1) == 0;
  const bool mono = ((mp3[p + 3] >> 6) & 3) == 3;
  const size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  // The tag sits just after the side information: in an MPEG-1 stereo frame without CRC at p = 0,
  // that is 4 + 0 + 32 = 36.
  const size_t at = p + 4 + (crc ? 2 : 0) + sideInfo;
  if (at + 4 > mp3.size()) return {};
  const std::string tag(mp3.begin() + static_cast<std::ptrdiff_t>(at),
                        mp3.begin() + static_cast<std::ptrdiff_t>(at + 4));
  return tag == "Xing" || tag == "Info" ? tag : std::string();
}

Mp3Probe probeMp3(const std::string& path, bool keepPcm) {
  initialiseOnce();
  Mp3Probe probe;
  probe.infoFrame = infoFrameTag(readFile(path));

  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> mh(mpg123_new(nullptr, &err));
  if (!mh) {
    probe.error = "mpg123_new failed";
    return probe;
  }
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (mpg123_open(mh.get(), path.c_str()) != MPG123_OK) {
    probe.error = std::string("cannot open: ") + mpg123_strerror(mh.get());
    return probe;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK) {
    probe.error = std::string("no format: ") + mpg123_strerror(mh.get());
    return probe;
  }
  // Clearing the accepted formats first leaves 16-bit output at the stream's own rate and channel
  // count as the only choice, which the byte arithmetic below relies on.
  mpg123_format_none(mh.get());
  mpg123_format(mh.get(), rate, channels, MPG123_ENC_SIGNED_16);
  probe.sampleRate = rate;
  probe.channels = channels;

  for (;;) {
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int r = mpg123_decode_frame(mh.get(), &frameNumber, &audio, &bytes);
    if (r == MPG123_DONE) break;
    // A format notice is not counted as a frame; it passes only if rate and channels match those
    // already recorded.
    if (r == MPG123_NEW_FORMAT) {
      mpg123_getformat(mh.get(), &rate, &channels, &encoding);
      if (rate != probe.sampleRate || channels != probe.channels) {
        probe.error = "the format changed inside the stream";
        return probe;
      }
      continue;
    }
    if (r != MPG123_OK) {
      probe.error = std::string("decode error: ") + mpg123_strerror(mh.get());
      return probe;
    }
    mpg123_frameinfo info{};
    if (mpg123_info(mh.get(), &info) == MPG123_OK) {
      probe.modes.insert(static_cast<FrameMode>(info.mode));
      probe.bitrates.insert(info.bitrate);
      // libmpg123 numbers the versions from 0, so adding 1 gives 1, 2 or 3.
      if (probe.frames == 0) probe.mpegVersion = static_cast<int>(info.version) + 1;
    }
    ++probe.frames;
    // Two bytes per sample and channel: 4608 bytes of stereo make 1152 samples.
    probe.samples += static_cast<int64_t>(bytes / (2 * static_cast<size_t>(channels)));
    if (keepPcm) {
      const auto* words = reinterpret_cast<const int16_t*>(audio);
      probe.pcm.insert(probe.pcm.end(), words, words + bytes / 2);
    }
  }
  probe.decoded = true;
  return probe;
}

}  // namespace vek::test
