// WAV files for vek: the built-in example tune (`vek example`, the demo, the
// tests and benchmarks), and the length of an input for the progress speed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

struct WavFormat {
  uint32_t sampleRate = 44100;
  uint16_t channels = 2;  // 1 or 2
};

// Writes `seconds` of the example tune as a 16-bit PCM WAV file: an
// arpeggio of soft tones over a bass line, the voices spread across the two
// channels; the same bytes on every run. Returns the empty text, or what went
// wrong (a partial file is removed).
std::string writeExampleWav(const std::string& path, double seconds, WavFormat format = {});

struct WavInfo {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  uint64_t dataBytes = 0;  // as much of the data chunk as the file holds
  double seconds() const;
};

// The format and length of a RIFF/WAVE PCM file, from its "fmt " and "data"
// chunks; nullopt when the file cannot be read or is not of that form. Only
// for display: the engine does its own checks.
std::optional<WavInfo> readWavInfo(const std::string& path);

}  // namespace vek::cli
