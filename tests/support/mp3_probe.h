// Decoding MP3 files for tests with libmpg123, a decoder independent of the
// encoder under test: what a player would make of the file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace vek::test {

// The channel mode field of an MPEG audio frame header.
enum class FrameMode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct Mp3Probe {
  bool decoded = false;  // libmpg123 read the stream to its end without an error
  std::string error;     // why not, when !decoded
  long sampleRate = 0;
  int channels = 0;           // channels of the decoded audio
  int64_t samples = 0;        // decoded samples per channel
  int64_t frames = 0;         // audio frames decoded
  std::set<FrameMode> modes;  // channel modes met in the frames
  std::set<int> bitrates;     // kbit/s met in the frames
  int mpegVersion = 0;        // 1, 2 or 3 (MPEG-2.5), from the first frame
  std::string infoFrame;      // "Xing", "Info" or empty: the first frame's tag
  std::vector<int16_t> pcm;   // the decoded audio, interleaved (when kept)

  // The decoded duration in seconds.
  double seconds() const { return sampleRate > 0 ? static_cast<double>(samples) / sampleRate : 0.0; }
};

// Decodes the whole file as 16-bit audio at its own rate and channel count.
Mp3Probe probeMp3(const std::string& path, bool keepPcm = false);

// "Xing" or "Info" when the first MPEG audio frame of the bytes (after an
// ID3v2 tag, if any) is a VBR/info tag frame; empty otherwise.
std::string infoFrameTag(const Bytes& mp3);

// What a stream from libmp3lame without an info frame decodes to beyond its
// input: the encoder's delay of 576 samples in front, and at its end the
// 576 samples of padding that libmp3lame's flush adds at the least (the rest
// of its padding fills the last frame, so less than one frame remains).
inline constexpr int64_t kLameUntrimmedSamples = 576 + 576;

// The decoded samples that stand for the input: all of them when the stream's
// info frame let libmpg123 drop the codec's delay and padding, otherwise the
// decoded samples less kLameUntrimmedSamples (then up to one frame more than
// the input).
int64_t contentSamples(const Mp3Probe& probe);

// Samples per channel in one frame of the given MPEG version (1152 for
// MPEG-1, 576 for MPEG-2 and 2.5).
int samplesPerFrame(int mpegVersion);

}  // namespace vek::test
