// The command line of vek: its commands, their options, and the checks that
// turn a bad command line into a usage error before any control is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vek/VekEncode.h>

namespace CLI {
class App;
}

namespace vek::cli {

// The settings of one encode, as the control's MP3Encode and
// SelectProcessPriority take them. Words are already checked and in the
// control's exact spelling ("joint", "high", ...).
struct EncodeSettings {
  int32_t bitrate = 128;
  bool vbr = false;
  int32_t vbrMax = 320;
  std::string mode = kStereoModeJoint;
  std::string quality = kQualityNormal;
  std::optional<int32_t> priority;  // 1 idle, 2 normal, 3 high; unset: leave the process as it is
  bool quiet = false;
  bool infoFrame = true;  // an Info frame in front of a constant bit rate output (info_frame_file.h)
};

// The fields `tag set` was given; an unset field keeps its current value, an
// empty one is cleared. (Also the tags `encode` and `batch` write.)
struct TagEdits {
  std::optional<std::string> track, title, artist, album, year, genre, comment;
  std::optional<std::string> encodedBy, url, copyright, originalArtist, composer;  // ID3v2 only
  bool empty() const;
  bool hasV2OnlyField() const;
};

// What `encode` and `batch` take beyond the encode settings: tags written
// after a successful encode, and --json (cli/encode_options.h).
struct EncodeExtras {
  TagEdits tags;              // from the command line
  bool onlyV1 = false;        // --v1 given
  bool onlyV2 = false;        // --v2 given
  bool tagsFromInput = true;  // --tags-from-input / --no-tags-from-input
  bool json = false;

  // Without --v1 or --v2 both kinds are written.
  bool writeV1() const { return onlyV1 || !onlyV2; }
  bool writeV2() const { return onlyV2 || !onlyV1; }
};

struct EncodeRequest {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output; default: the input's name with ".mp3"
  EncodeSettings settings;
  EncodeExtras extras;              // tags at encode time, --json (cli/encode_options.h)
  unsigned jobs = 1;                // segments encoded at once (default: the number of cores)
  double minSegmentSeconds = 10.0;  // each segment's share at least this long
  bool showSegments = false;        // for tests: print how many segments were joined
};

struct BatchRequest {
  std::vector<std::string> inputs;
  std::string outputDir;
  unsigned jobs = 1;
  EncodeSettings settings;
  EncodeExtras extras;  // tags at encode time, --json (cli/encode_options.h)
};

struct TagShowRequest {
  std::string file;
  bool json = false;
};

struct TagSetRequest {
  std::string file;
  bool v1 = true;
  bool v2 = true;
  bool force = false;  // write into a file that begins as another container, too
  TagEdits edits;
};

struct TagRemoveRequest {
  std::string file;
  bool v1 = true;
  bool v2 = true;
};

struct GenresRequest {};

struct AboutRequest {
  bool text = false;  // print the About text instead of showing the box
};

struct ExampleRequest {
  std::string output;
  double seconds = 5.0;
};

using Request = std::variant<EncodeRequest, BatchRequest, TagShowRequest, TagSetRequest, TagRemoveRequest,
                             GenresRequest, AboutRequest, ExampleRequest>;

// What parsing gives: a request to carry out, or an exit code with the text to
// print (help and version: 0 on stdout; a usage error: 2 on stderr).
struct ParseOutcome {
  std::optional<Request> request;
  int exitCode = 0;
  std::string out;
  std::string err;
};

// `args` are the arguments after the program name.
ParseOutcome parseCommandLine(const std::vector<std::string>& args);

// The process exit statuses of vek.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Adds the `tag set` field options (--title ... --encoded-by) to `cmd`,
// storing into `edits`; under `group` in the help when it is given.
void addTagFieldOptions(CLI::App& cmd, TagEdits& edits, const std::string& group = {});

// What is wrong with tag fields bound for the kinds given (v1, v2): an
// ID3v2-only field for ID3v1 alone, a track or genre number ID3v1 cannot
// hold; nullopt when nothing is. `tag set` and the tags of an encode share it.
std::optional<std::string> checkTagEdits(const TagEdits& edits, bool v1, bool v2);

// The ID3v1 track number in a --track value: a whole number 0 to 255,
// optionally followed by "/total" ("3/12" gives 3); the empty text gives 0
// (no track). nullopt when the text is not of that form.
std::optional<int32_t> parseV1Track(const std::string& text);

}  // namespace vek::cli
