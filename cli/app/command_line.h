// The command line of vek: its commands, their options, and the checks that
// turn a bad command line into a usage error before any control is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/core/encode_settings.h"
#include "cli/core/exit_codes.h"
#include "cli/core/tag_edits.h"

namespace CLI {
class App;
}

namespace vek::cli {

struct EncodeRequest {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output; default: the input's name with ".mp3"
  EncodeSettings settings;
  EncodeExtras extras;              // tags at encode time, --json (cli/app/encode_options.h)
  unsigned jobs = 1;                // segments encoded at once (default: the number of cores)
  double minSegmentSeconds = 10.0;  // each segment's share at least this long
  bool showSegments = false;        // for tests: print how many segments were joined
  bool noClobber = false;           // -n: an existing output is left alone
};

struct BatchRequest {
  std::vector<std::string> inputs;
  std::string outputDir;   // empty: each output beside its input
  bool noClobber = false;  // -n: existing outputs are left alone, listed
  bool recursive = false;  // -r: a folder gives its audio files, the whole tree
  unsigned jobs = 1;
  EncodeSettings settings;
  EncodeExtras extras;  // tags at encode time, --json (cli/app/encode_options.h)
};

// The tag commands take one file or many: each file is done on its own, under
// its own session lock, and one that fails leaves the others done.
struct TagShowRequest {
  std::vector<std::string> files;
  bool json = false;
};

struct TagSetRequest {
  std::vector<std::string> files;
  bool v1 = true;
  bool v2 = true;
  bool force = false;  // write into a file that begins as another container, too
  TagEdits edits;
};

struct TagRemoveRequest {
  std::vector<std::string> files;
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

// Adds the `tag set` field options (--title ... --encoded-by) to `cmd`,
// storing into `edits`; under `group` in the help when it is given.
void addTagFieldOptions(CLI::App& cmd, TagEdits& edits, const std::string& group = {});
}  // namespace vek::cli
