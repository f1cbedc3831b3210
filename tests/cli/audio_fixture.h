// Audio fixtures of every kind libsndfile writes, made at test time: a
// steady tone per channel, each channel its own frequency, so that what an
// MP3 decodes to can be checked channel by channel against the source's
// signal (which tones, how loud, how clean).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vek::test {

struct ToneFile {
  int format = 0;  // SF_FORMAT_* major | subtype (| endian)
  int rate = 44100;
  int channels = 2;
  double seconds = 1.0;
};

// The tone frequency of each channel (Hz): 440, 660, 550, 110, 770, 880, ...
double toneFrequency(int channel);

// The amplitude of every channel's tone (full scale 1.0).
inline constexpr double kToneAmplitude = 0.5;

// Writes the file; the empty text or libsndfile's reason.
std::string writeTones(const std::string& path, const ToneFile& file);

// The amplitude of the sinusoid at `hz` in one channel of interleaved 16-bit
// audio, over the part from `skipSeconds` after the start to `skipSeconds`
// before the end (the codec's delay and the edges stay out).
double toneLevel(const std::vector<int16_t>& pcm, int channels, int channel, double rate, double hz,
                 double skipSeconds = 0.2);

// The ratio, in dB, of the energy of the given tones (Hz -> expected
// amplitude, fitted in phase and level) to all else in that channel.
double toneSnr(const std::vector<int16_t>& pcm, int channels, int channel, double rate,
               const std::vector<double>& tones, double skipSeconds = 0.2);

}  // namespace vek::test
