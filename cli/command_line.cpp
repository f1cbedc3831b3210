// The command line of vek on CLI11. Every word an option takes is checked
// here, so that a typing mistake ends with a usage error (exit 2) before a
// control exists, rather than with whatever the control makes of an unknown
// word (it encodes an unknown stereo mode as stereo, for instance).
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <vek/id3_genres.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/encode_options.h"
#include "vek_build_settings.h"

namespace vek::cli {

// Tests whether a field was given, not whether it has text: --comment '' is an edit that clears
// the comment, so it does not count as empty.
bool TagEdits::empty() const {
  return !track && !title && !artist && !album && !year && !genre && !comment && !hasV2OnlyField();
}

// Here too an empty value counts as given, so clearing one of these fields also needs the ID3v2
// tag.
bool TagEdits::hasV2OnlyField() const {
  return encodedBy || url || copyright || originalArtist || composer;
}

// Gives the number for the ID3v1 track, or nullopt for text that the tag cannot hold. "" gives 0,
// "3" and "3/12" give 3, while "256", "-1", "3/" and "3 of 12" give nullopt.
std::optional<int32_t> parseV1Track(const std::string& text) {
  if (text.empty()) return 0;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [next, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || next == text.data()) return std::nullopt;
  if (next != end) {
    // "N/total": the total must be a number too.
    if (*next != '/' || next + 1 == end) return std::nullopt;
    // The total is only checked for being a number and then dropped, as ID3v1 has no place for it:
    // "3/999" still gives 3.
    int32_t total = 0;
    auto [after, ec2] = std::from_chars(next + 1, end, total);
    if (ec2 != std::errc() || after != end) return std::nullopt;
  }
  // The track must fit into the single byte that ID3v1 has for it.
  if (value < 0 || value > 255) return std::nullopt;
  return value;
}

namespace {

// The cores this process may run on (taskset and cgroups narrow them), which
// is what running that many encodes at once can use.
unsigned availableCores() {
  // hardware_concurrency is the fallback when the affinity cannot be read. It may return 0 when
  // the count is unknown, so at least 1 is given: the result is the default of --jobs, whose range
  // starts at 1.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The keys must match the words that --priority accepts in addEncodeOptions, because
// finishEncodeOptions looks them up with at(), which throws on a missing one.
const std::map<std::string, int32_t> kPriorities = {{"idle", 1}, {"normal", 2}, {"high", 3}};

// The bit rates of MPEG-1 Layer III, the only ones the control's job takes:
// checked here, since a refused one would otherwise end the job with 108.
constexpr int32_t kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Built from the table, so the message cannot drift away from what the check accepts.
std::string acceptedBitrates() {
  std::string list;
  for (int32_t kbps : kBitrates) list += (list.empty() ? "" : ", ") + std::to_string(kbps);
  return list;
}

// Leaves a text that is not a number to the conversion, which says so.
const CLI::Validator kBitrateCheck(
    [](std::string& text) -> std::string {
      int32_t value = 0;
      const char* end = text.data() + text.size();
      auto [next, ec] = std::from_chars(text.data(), end, value);
      // An empty result means "no objection" to CLI11. "fast" and "128k" pass here and fail in the
      // conversion, whose message parseCommandLine rewords; 100 is a number and goes on to the
      // table.
      if (ec != std::errc() || next != end) return "";
      if (std::find(std::begin(kBitrates), std::end(kBitrates), value) != std::end(kBitrates)) return "";
      return text + " is not an MP3 bit rate; the accepted ones are " + acceptedBitrates() + " (kbit/s)";
    },
    "", "MP3 bit rate");

// What the options write into while parsing. The priority is still a word and the Info frame still
// a negative flag; finishEncodeOptions turns both into settings.
struct EncodeOptionValues {
  EncodeSettings settings;
  std::string priority;
  bool noInfoFrame = false;
};

// CLI11 keeps references to the fields of `v`, so it must outlive the parse. encode and batch each
// pass their own, and the options of one never reach the other.
void addEncodeOptions(CLI::App& cmd, EncodeOptionValues& v) {
  cmd.add_option("-b,--bitrate", v.settings.bitrate,
                 "constant bit rate, or the minimum with --vbr (kbit/s)")
      ->type_name("KBPS")
      ->capture_default_str()
      ->check(kBitrateCheck);
  cmd.add_flag("-v,--vbr", v.settings.vbr, "variable bit rate");
  cmd.add_option("-B,--vbr-max", v.settings.vbrMax, "maximum bit rate with --vbr (kbit/s)")
      ->type_name("KBPS")
      ->capture_default_str()
      ->check(kBitrateCheck);
  // The transform replaces the typed word with the listed spelling whatever its case, so later
  // code can compare the mode exactly.
  cmd.add_option("-m,--mode", v.settings.mode, "stereo | joint | dual | mono")
      ->type_name("MODE")
      ->capture_default_str()
      ->transform(CLI::IsMember({kStereoModeStereo, kStereoModeJoint, kStereoModeDual, kStereoModeMono}, CLI::ignore_case));
  cmd.add_option("-q,--quality", v.settings.quality, "normal | low | high")
      ->type_name("Q")
      ->capture_default_str()
      ->transform(CLI::IsMember({kQualityNormal, kQualityLow, kQualityHigh}, CLI::ignore_case));
  cmd.add_option("-p,--priority", v.priority,
                 "idle | normal | high: the process priority while encoding")
      ->type_name("P")
      ->transform(CLI::IsMember({"idle", "normal", "high"}, CLI::ignore_case));
  cmd.add_flag("--quiet", v.settings.quiet, "no progress output");
  cmd.add_flag("--no-info-frame", v.noInfoFrame,
               "no Info frame (gapless playback data) in front of a constant bit rate MP3");
}

// Works on a copy. Without --priority the default of the settings stands, as an empty word is not
// in the map.
EncodeSettings finishEncodeOptions(const EncodeOptionValues& v) {
  EncodeSettings s = v.settings;
  if (!v.priority.empty()) s.priority = kPriorities.at(v.priority);
  s.infoFrame = !v.noInfoFrame;
  return s;
}

// Ties an option name to the TagEdits member it fills, so that one loop can register the whole
// table for any TagEdits object.
struct TagFieldOption {
  const char* name;
  std::optional<std::string> TagEdits::*field;
  const char* help;
};

// Used by addTagFieldOptions and by `tag set`, so a new row shows up in both. Its field must also
// be counted in TagEdits::empty or hasV2OnlyField, or an edit of that field alone is refused as no
// field to set.
const TagFieldOption kTagFieldOptions[] = {
    {"--title", &TagEdits::title, "title"},
    {"--artist", &TagEdits::artist, "artist"},
    {"--album", &TagEdits::album, "album"},
    {"--year", &TagEdits::year, "year"},
    {"--comment", &TagEdits::comment, "comment"},
    {"--track", &TagEdits::track, "track number (ID3v1: 0 to 255, \"3/12\" keeps 3)"},
    {"--genre", &TagEdits::genre, "ID3v1: a genre name or number (vek genres); ID3v2: the text"},
    {"--composer", &TagEdits::composer, "composer (ID3v2 only)"},
    {"--original-artist", &TagEdits::originalArtist, "original artist (ID3v2 only)"},
    {"--copyright", &TagEdits::copyright, "copyright (ID3v2 only)"},
    {"--url", &TagEdits::url, "web address (ID3v2 only)"},
    {"--encoded-by", &TagEdits::encodedBy, "encoded by (ID3v2 only)"},
};

}  // namespace

// Returns the first problem found, or nullopt. `v1` and `v2` say which tags will be written, so
// they must be settled before the call: text that suits one kind may not fit the other.
std::optional<std::string> checkTagEdits(const TagEdits& edits, bool v1, bool v2) {
  if (!v2 && edits.hasV2OnlyField()) {
    return "--composer, --original-artist, --copyright, --url and --encoded-by exist only in "
           "ID3v2 tags: drop --v1, or add --v2";
  }
  if (v1 && edits.track && !parseV1Track(*edits.track)) {
    return "--track '" + *edits.track +
           "': an ID3v1 track is a number from 0 to 255 (\"3\" or \"3/12\"); give --v2 to "
           "write other text to the ID3v2 tag only";
  }
  // An empty genre clears the field and needs no check.
  if (v1 && edits.genre && !edits.genre->empty()) {
    const std::string& g = *edits.genre;
    // Only text made wholly of digits is taken as a number. "Rock", "-1" and "12a" count as names
    // and are left to the later lookup in the genre list.
    if (g.find_first_not_of("0123456789") == std::string::npos) {
      int value = 0;
      auto [p, ec] = std::from_chars(g.data(), g.data() + g.size(), value);
      // The error code catches numbers too large for int: "99999999999" leaves `value` at 0, which
      // the range test alone would let through.
      if (ec != std::errc() || value > kNoGenre) {
        return "--genre " + g + ": ID3v1 genre numbers go from 0 to " + std::to_string(kNoGenre) +
               " (vek genres lists them)";
      }
    }
  }
  return std::nullopt;
}

// `edits` is filled during the parse and must live until then. An empty `group` leaves the options
// under the default heading of the help.
void addTagFieldOptions(CLI::App& cmd, TagEdits& edits, const std::string& group) {
  for (const TagFieldOption& f : kTagFieldOptions) {
    CLI::Option* option = cmd.add_option(f.name, edits.*f.field, f.help)->type_name("TEXT");
    if (!group.empty()) option->group(group);
  }
}

namespace {

// Checks of `tag set` that need several options at once. Genre names are
// looked up later, against the control's own genre list.
std::optional<std::string> checkTagSet(const TagSetRequest& r) {
  if (r.edits.empty()) {
    return "no field to set: give at least one of --title, --artist, --album, --year, "
           "--comment, --track, --genre, --composer, --original-artist, --copyright, --url, "
           "--encoded-by";
  }
  return checkTagEdits(r.edits, r.v1, r.v2);
}

// For "tag set" the hint reads "Run 'vek tag set --help' to see the options."; with no command
// known it points at "vek --help".
std::string usageText(const std::string& command, const std::string& message) {
  std::string help = command.empty() ? "vek --help" : "vek " + command + " --help";
  return "vek: " + message + "\nRun '" + help + "' to see the options.\n";
}

}  // namespace

// Declares every command with a request object of its own, parses once, and copies the request of
// the command that was used into the outcome. Nothing is printed or run here: help, version and
// error texts go back in `out` or `err` with the exit code. The request objects are declared ahead
// of the parse because CLI11 writes into them through references.
ParseOutcome parseCommandLine(const std::vector<std::string>& args) {
  CLI::App app{"vek encodes audio files to MP3 and reads, writes and removes their ID3 tags.", "vek"};
  app.set_version_flag("--version", std::string("vek ") + vek::settings::kVersion);
  // Exactly one command is needed, so a bare `vek` is a parse error and ends with the usage exit
  // code.
  app.require_subcommand(1);
  app.footer("Run 'vek COMMAND --help' for the options of a command.");

  // encode
  EncodeRequest encode;
  EncodeOptionValues encodeOptions;
  CLI::App* encodeCmd = app.add_subcommand("encode", "encode an audio file to MP3");
  // Inputs, pipes, default output, tags and --json: cli/encode_options.h.
  encodeCmd->add_option("INPUT", encode.input,
                        "the audio file (any libsndfile reads), or - for standard input")
      ->required();
  encodeCmd->add_option("OUTPUT", encode.output,
                        "the MP3 file to write, or - for standard output (default: INPUT with "
                        "its extension replaced by .mp3)");
  addEncodeOptions(*encodeCmd, encodeOptions);
  addEncodeExtras(*encodeCmd, encode.extras);
  const unsigned defaultJobs = availableCores();
  // The default has to be in place before the parse, which writes the field only when -j is given.
  encode.jobs = defaultJobs;
  encodeCmd->add_option("-j,--jobs", encode.jobs,
                        "segments of the file encoded at once, each at least 10 s long (default: "
                        "the number of cores; 1: one job)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  // For tests: segments of a few seconds' files.
  encodeCmd->add_option("--min-segment-seconds", encode.minSegmentSeconds)
      ->check(CLI::Range(0.01, 3600.0))
      ->group("");
  // An empty group keeps the option out of the help, though it still works.
  encodeCmd->add_flag("--show-segments", encode.showSegments)->group("");
  encodeCmd->footer(
      std::string("On a terminal, space pauses and resumes, q or Ctrl-C cancels; the partial MP3 "
                  "stays playable.\n\n") + kInputConversionText);

  // batch
  BatchRequest batch;
  EncodeOptionValues batchOptions;
  // Files run side by side here, so the same core count serves as the default for files instead of
  // segments.
  batch.jobs = defaultJobs;
  CLI::App* batchCmd = app.add_subcommand(
      "batch", "encode many audio files, N at a time; OUTPUT is DIR/<name>.mp3");
  batchCmd->add_option("INPUT", batch.inputs, "the audio files")->required();
  batchCmd->footer(kInputConversionText);
  batchCmd->add_option("-o,--output-dir", batch.outputDir, "the folder for the MP3 files")
      ->type_name("DIR")
      ->required();
  batchCmd->add_option("-j,--jobs", batch.jobs, "files encoded at once (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  addEncodeOptions(*batchCmd, batchOptions);
  addEncodeExtras(*batchCmd, batch.extras);

  // tag show | set | remove
  CLI::App* tagCmd = app.add_subcommand("tag", "show, set or remove the ID3 tags of an MP3 file");
  tagCmd->require_subcommand(1);

  TagShowRequest show;
  CLI::App* showCmd = tagCmd->add_subcommand("show", "list the ID3v1 and ID3v2 tags of a file");
  showCmd->add_option("FILE", show.file, "the MP3 file")->required();
  showCmd->add_flag("--json", show.json, "print one JSON object");

  TagSetRequest set;
  // Kept apart from the request so that "neither flag" can be told from "both": with neither, the
  // defaults of the request stay.
  bool setV1 = false, setV2 = false;
  CLI::App* setCmd = tagCmd->add_subcommand(
      "set", "write fields to the tags; fields not given keep their current value");
  setCmd->add_option("FILE", set.file, "the MP3 file")->required();
  setCmd->add_flag("--v1", setV1, "write the ID3v1 tag (default: both kinds)");
  setCmd->add_flag("--v2", setV2, "write the ID3v2 tag (default: both kinds)");
  // Each field is an optional, so one that is not given stays unset and the merge can keep the
  // file's current value.
  for (const TagFieldOption& f : kTagFieldOptions) {
    setCmd->add_option(f.name, set.edits.*f.field, f.help)->type_name("TEXT");
  }
  setCmd->add_flag("--force", set.force,
                   "write the tags even into a file that begins as another container (WAV, AIFF, FLAC, Ogg, ...)");
  setCmd->footer("An empty value (--comment '') clears the field.");

  TagRemoveRequest remove;
  bool removeV1 = false, removeV2 = false;
  CLI::App* removeCmd = tagCmd->add_subcommand("remove", "remove the tags of a file");
  removeCmd->add_option("FILE", remove.file, "the MP3 file")->required();
  removeCmd->add_flag("--v1", removeV1, "remove the ID3v1 tag (default: both kinds)");
  removeCmd->add_flag("--v2", removeV2, "remove the ID3v2 tag (default: both kinds)");

  CLI::App* genresCmd = app.add_subcommand("genres", "list the 149 ID3v1 genre numbers and names");

  AboutRequest about;
  CLI::App* aboutCmd = app.add_subcommand("about", "show the About box (its text without a display)");
  aboutCmd->add_flag("--text", about.text, "print the About text instead of showing the box");

  ExampleRequest example;
  CLI::App* exampleCmd =
      app.add_subcommand("example", "write a built-in example WAV file (a short tune) to try vek on");
  exampleCmd->add_option("OUTPUT", example.output, "the WAV file to write")->required();
  exampleCmd->add_option("-s,--seconds", example.seconds, "its length")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 3600.0));

  ParseOutcome outcome;
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them in reverse
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    std::ostringstream out, err;
    // CLI11 writes the help of the command it was asked for, and the streams catch it so that the
    // caller does the printing.
    app.exit(e, out, err);
    outcome.exitCode = kExitSuccess;
    outcome.out = out.str();
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    outcome.exitCode = kExitSuccess;
    outcome.out = std::string(e.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    // CLI11 says "Could not convert: --bitrate = fast".
    std::smatch m;
    // Turns the text of CLI11 into vek's own: "--bitrate takes a number; 'fast' is not one it can
    // take". Messages of another shape pass through unchanged.
    static const std::regex kConversion("Could not convert: (\\S+) = (.*)");
    if (std::regex_match(message, m, kConversion)) {
      message = m[1].str() + " takes a number; '" + m[2].str() + "' is not one it can take";
    }
    // Name the innermost command that was being parsed, so the hint points
    // at its own --help.
    std::string command;
    // Without arguments get_subcommands lists only the commands met on the line, so an error in
    // `vek tag set` gives "tag set". When the error came before any command the name stays empty.
    for (CLI::App* sub : app.get_subcommands()) {
      command = sub->get_name();
      for (CLI::App* inner : sub->get_subcommands()) command += " " + inner->get_name();
    }
    outcome.exitCode = kExitUsage;
    outcome.err = usageText(command, message);
    return outcome;
  }

  // For the checks that need a finished parse. It fills the shared outcome and returns a copy, so
  // that each check can return in one statement.
  auto usage = [&](const std::string& command, const std::string& message) {
    outcome.exitCode = kExitUsage;
    outcome.err = usageText(command, message);
    return outcome;
  };

  if (encodeCmd->parsed()) {
    encode.settings = finishEncodeOptions(encodeOptions);
    // Comes before the --json check below, so that the check sees the output that will really be
    // used, given or derived.
    if (encode.output.empty()) encode.output = defaultOutput(encode.input);
    if (auto problem = checkEncodeExtras(encode.extras)) return usage("encode", *problem);
    // The JSON object and the MP3 data would be mixed in one stream, which no reader could take
    // apart.
    if (encode.extras.json && encode.output == "-") {
      return usage("encode", "--json and the output - both want standard output: give an OUTPUT file");
    }
    outcome.request = encode;
  } else if (batchCmd->parsed()) {
    batch.settings = finishEncodeOptions(batchOptions);
    if (auto problem = checkEncodeExtras(batch.extras)) return usage("batch", *problem);
    // Looked at one by one, so a "-" anywhere among the inputs refuses the whole batch before a
    // file is encoded.
    for (const std::string& input : batch.inputs) {
      if (input == "-") return usage("batch", "standard input (-) is for vek encode, not vek batch");
    }
    outcome.request = batch;
  } else if (showCmd->parsed()) {
    outcome.request = show;
  } else if (setCmd->parsed()) {
    // One flag alone turns the other kind off: --v1 gives v1 true and v2 false. Both flags
    // together mean the same as none.
    if (setV1 || setV2) {
      set.v1 = setV1;
      set.v2 = setV2;
    }
    // Must follow the choice of kinds above, since the answer depends on it: --composer is refused
    // with --v1 alone but passes when ID3v2 is written too.
    if (auto problem = checkTagSet(set)) return usage("tag set", *problem);
    outcome.request = set;
  } else if (removeCmd->parsed()) {
    // The same rule as for `tag set`: naming one kind leaves the other tag in the file.
    if (removeV1 || removeV2) {
      remove.v1 = removeV1;
      remove.v2 = removeV2;
    }
    outcome.request = remove;
  } else if (genresCmd->parsed()) {
    outcome.request = GenresRequest{};
  } else if (aboutCmd->parsed()) {
    outcome.request = about;
  } else if (exampleCmd->parsed()) {
    outcome.request = example;
  }
  return outcome;
}

}  // namespace vek::cli
