// The steps of `vek encode` and `vek batch` around the encode itself, each
// called from one place in app.cpp:
//
//   prepare   the input as the control can take it (cli/input/audio_input.h)
//   target    where the control writes: OUTPUT, or for "-" a temporary
//   tags      written after a successful encode (EncodeTagWriter)
//   deliver   the temporary MP3 to standard output
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/core/encode_settings.h"
#include "cli/core/job_outcome.h"
#include "cli/files/private_temp.h"
#include "cli/input/audio_input.h"
#include "cli/tags/tag_fields.h"

namespace vek::cli {

// Where the control writes the MP3 (a POSIX path).
struct EncodeTarget {
  std::string path;
  bool toStdout = false;
};

// OUTPUT as it is, or for "-" a new name in `temp` (vek makes the file there
// as it makes any output, in a folder no one else can write).
std::optional<EncodeTarget> encodeTarget(const std::string& output, PrivateTempDir& temp, const std::string& stem,
                                         std::string& error);

// Writes the tags of `encode` and `batch` after each successful encode
// through one control of its own: the command line's fields, and with
// --tags-from-input those of the source that the command line left out.
// Nothing is written when there is no field at all.
class EncodeTagWriter : public vek::VekEncodeEvents {
 public:
  explicit EncodeTagWriter(const EncodeExtras& extras);
  ~EncodeTagWriter() override;

  // Before any encode: a --genre that ID3v1 does not know (a usage error,
  // as for `tag set`); nullopt when all is well.
  std::optional<std::string> check();

  // Tags the MP3 at `windowsPath`; code 0, or the tag method's number with
  // vek's message. Warnings for ID3v1 fields that are cut go to `warnings`.
  // `afterRewrite` runs when the ID3v2 write has put a new file under the
  // name and the ID3v1 write is still to come: it holds the new file's
  // session (OutputClaim::follow) and says false when another took it.
  JobOutcome write(const std::string& windowsPath, const std::string& shown, const TagEdits& sourceTags,
                   std::vector<std::string>& warnings, const std::function<bool()>& afterRewrite);

  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override;

 private:
  vek::VekEncode& control();
  const GenreTable& genres();

  EncodeExtras extras_;
  std::vector<std::string> names_;
  std::optional<GenreTable> genres_;
  std::unique_ptr<vek::VekEncode> control_;
};

// Copies the finished MP3 to standard output; the empty text or why not
// ("interrupted" at a stop, and when the reader has gone: stop_signals.h).
std::string deliverToStdout(const std::string& path);

// While it lives, a reader of `fd` (a pipe) that goes away is a stop as
// SIGPIPE (stop_signals.h), seen from the main loop: an encode for
// standard output ends at once rather than at its copy.
class ReaderGoneWatch {
 public:
  explicit ReaderGoneWatch(int fd);
  ~ReaderGoneWatch();
  ReaderGoneWatch(const ReaderGoneWatch&) = delete;
  ReaderGoneWatch& operator=(const ReaderGoneWatch&) = delete;

 private:
  static int onCondition(int fd, unsigned condition, void* self);

  unsigned source_ = 0;
};

}  // namespace vek::cli
