// The inputs of `vek encode` and `vek batch`: any file libsndfile reads
// (WAV of every sample format, WAVE_FORMAT_EXTENSIBLE, W64, RF64, AIFF and
// AIFC, FLAC, Ogg Vorbis and Opus, ...), and standard input. The engine keeps
// its rules (16-bit PCM WAV, its nine rates, one or two channels): a file it
// takes as it is goes to the control untouched; anything else is converted
// first (cli/input/audio_convert.h) into a private temporary file, which goes when
// the PreparedInput does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "cli/core/encode_settings.h"
#include "cli/files/private_temp.h"

namespace vek::cli {

// A temporary file in a PrivateTempDir, removed with this object.
class TempFile {
 public:
  TempFile(PrivateTempDir& dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  ~TempFile() { dir_.remove(name_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

 private:
  PrivateTempDir& dir_;
  std::string name_;
};

struct PreparedInput {
  std::string path;                     // the file the control is to read
  std::optional<double> seconds;        // the audio's length, when known
  TagEdits tags;                        // the source's own tags (those it has)
  bool converted = false;               // path is a temporary of vek's
  std::shared_ptr<TempFile> temporary;  // keeps path alive while converted
};

struct InputFailure {
  std::string message;  // "cannot read 'x.flac' as audio: <reason>", ...
  bool interrupted = false;
};

using InputResult = std::variant<PreparedInput, InputFailure>;

// Makes `path` ("-" for standard input) into a file the control can take.
// `shown` is the name used in messages. A path that does not exist (or is a
// folder) is passed on as it is, so that the control reports it as always.
// The name of every temporary made starts with `tempStem`.
InputResult prepareInput(const std::string& path, const std::string& shown, PrivateTempDir& temp,
                         const std::string& tempStem);

// The length in seconds of what libsndfile reads at `path`, from its header
// alone; nullopt when it cannot tell. Used for the batch's totals.
std::optional<double> audioSeconds(const std::string& path);

// The message for a refusal of the engine (102) that names the header field
// at fault in the file it was given; empty when it cannot say.
std::string engineRefusalDetail(const std::string& path);

}  // namespace vek::cli
