// Converting an audio file that libsndfile reads into the WAV form the engine
// takes: 16-bit PCM, one or two channels, an accepted rate, the canonical
// 44-byte header. One streaming pass, block by block: memory stays flat in
// the input's length, the ratio of the rates and the number of channels.
//
//   wider integers and floats  to 16 bits with TPDF dither (cli/input/dither.h)
//   8- and 16-bit integers     exact: no dither, unless mixed or resampled
//
// Without resampling (the one step that carries state from frame to frame)
// a file whose format seeks to the exact frame is converted in segments,
// side by side on every core; each segment has its own dither seed, so the
// bytes are the same however many threads there are.
//   an unaccepted rate         resampled with libsoxr, very high quality, to
//                              the nearest accepted rate at or below it
//   more than two channels     mixed to stereo, ITU-R BS.775 (cli/input/downmix.h)
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

// What a conversion makes of a source.
struct ConversionPlan {
  uint32_t inRate = 0, outRate = 0;
  int inChannels = 0, outChannels = 0;
  bool exact = false;    // samples copied as 16-bit values, nothing computed
  bool integer = false;  // wider integers dithered as integers
  bool resample() const { return inRate != outRate; }
  bool mix() const { return inChannels != outChannels; }
};

ConversionPlan planConversion(const SF_INFO& info);

// The size of the WAV convertToEngineWav makes of `info`, header included,
// from the frames its header tells (resampled frames rounded up); nullopt
// when it does not tell them.
std::optional<uint64_t> convertedBytes(const SF_INFO& info);

struct ConversionFailure {
  enum class Kind { None, Read, Write, Interrupted } kind = Kind::None;
  std::string reason;  // libsndfile's, libsoxr's or the system's
  explicit operator bool() const { return kind != Kind::None; }
};

struct ConversionOptions {
  sf_count_t segmentFrames = 1 << 20;  // about 22 s at 48 kHz
  unsigned threads = 0;                // 0: one per core
};

// Reads `source` (opened from `path`, at its start) to its end and writes
// the WAV to `fd` from its start; segments converted side by side open
// `path` again. Interrupted once vek is asked to stop (stop_signals.h).
ConversionFailure convertToEngineWav(const std::string& path, SNDFILE* source, const SF_INFO& info, int fd,
                                     const ConversionOptions& options = {});

}  // namespace vek::cli
