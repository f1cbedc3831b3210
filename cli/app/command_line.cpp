// The command line of vek on CLI11. Every word an option takes is checked
// here, so that a typing mistake ends with a usage error (exit 2) before a
// control exists, rather than with whatever the control makes of an unknown
// word (it encodes an unknown stereo mode as stereo, for instance).
#include "cli/app/command_line.h"

#include <sched.h>
#include <vek/id3_genres.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/app/encode_options.h"
#include "cli/app/lame_options.h"
#include "vek_build_settings.h"

namespace vek::cli {

namespace {

// The cores this process may run on (taskset and cgroups narrow them), which
// is what running that many encodes at once can use.
unsigned availableCores() {
  cpu_set_t set;
  // The call fails where the kernel's CPU mask is larger than cpu_set_t; the count below then
  // stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  // hardware_concurrency() may return 0 when it cannot tell, and the job count must be at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// The keys are in lower case, which is what the -p check turns its word into, so "HIGH" is found
// under "high".
const std::map<std::string, int32_t> kPriorities = {{"idle", 1}, {"normal", 2}, {"high", 3}};

// The bit rates of MPEG-1 Layer III, the only ones the control's job takes:
// checked here, since a refused one would otherwise end the job with 108.
constexpr int32_t kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

std::string acceptedBitrates() {
  std::string list;
  // The separator goes in front of each number except the first, so the list has no trailing
  // comma.
  for (int32_t kbps : kBitrates) list += (list.empty() ? "" : ", ") + std::to_string(kbps);
  return list;
}

// Leaves a text that is not a number to the conversion, which says so.
const CLI::Validator kBitrateCheck(
    [](std::string& text) -> std::string {
      // An empty return string means the text is accepted. "128" is in the table and passes, while
      // "100" is a number outside it and gets the message with the whole list.
      int32_t value = 0;
      const char* end = text.data() + text.size();
      auto [next, ec] = std::from_chars(text.data(), end, value);
      // The number must use up the whole text: "128k" stops at the k, so it passes here and then
      // fails in CLI11's own conversion to a number.
      if (ec != std::errc() || next != end) return "";
      if (std::find(std::begin(kBitrates), std::end(kBitrates), value) != std::end(kBitrates)) return "";
      return text + " is not an MP3 bit rate; the accepted ones are " + acceptedBitrates() + " (kbit/s)";
    },
    "", "MP3 bit rate");

// -m takes vek's words or lame's letters s, j, d, m, in any case; the
// control gets its own word.
const CLI::Validator kModeCheck(
    [](std::string& text) -> std::string {
      static const std::pair<const char*, const char*> kModes[] = {
          {"s", kStereoModeStereo}, {"j", kStereoModeJoint}, {"d", kStereoModeDual}, {"m", kStereoModeMono}};
      const std::string lower = CLI::detail::to_lower(text);
      // The text is overwritten with the control's word, so "J" and "Joint" are stored alike and
      // later code compares with one spelling only.
      for (const auto& [letter, word] : kModes) {
        if (lower == letter || lower == word) {
          text = word;
          return "";
        }
      }
      return "'" + text + "' is not a mode: give stereo, joint, dual, mono or lame's s, j, d, m";
    },
    "", "mode");

// -q takes vek's words or lame's numbers 0 to 9.
const CLI::Validator kQualityCheck(
    [](std::string& text) -> std::string {
      // A matching word is stored in the constant's own spelling, whatever case was typed.
      for (const char* word : {kQualityNormal, kQualityLow, kQualityHigh}) {
        if (CLI::detail::to_lower(text) == word) {
          text = word;
          return "";
        }
      }
      // A single digit passes unchanged, and finishEncodeOptions() tells it from a word later.
      // "10" has two characters and is refused.
      if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return "";
      return "'" + text + "' is not a quality: give normal, low, high or lame's 0 (best, slowest) to 9 (fastest)";
    },
    "", "quality");

// What CLI11 writes while parsing. Values that fit go straight into settings; the others need a
// second step in finishEncodeOptions(): a quality that is a word or a digit, a priority given as a
// word, and a flag with the opposite sense of the setting.
struct EncodeOptionValues {
  EncodeSettings settings;
  std::string quality = kQualityNormal;
  // Empty means that -p was not given.
  std::string priority;
  bool noInfoFrame = false;
  LameOptionValues lame;
  // Owned by the CLI11 app. It is kept because the value alone cannot tell a typed -b from the
  // default.
  CLI::Option* bitrate = nullptr;
};

// Binds the options to v by reference, so v must stay at its address until parsing is over.
// capture_default_str() reads the values at this moment, so any other default has to be in v
// before the call.
void addEncodeOptions(CLI::App& cmd, EncodeOptionValues& v) {
  // This replaces CLI11's usual "-h,--help" and frees -h. It has to come before any option named
  // -h is added, because CLI11 refuses a name already in use.
  cmd.set_help_flag("--help", "print this help and exit (-h is lame's high quality)");
  v.bitrate = cmd.add_option("-b,--bitrate", v.settings.bitrate,
                             "constant bit rate, or the minimum with --vbr, -V and --abr (kbit/s)")
                  ->type_name("KBPS")
                  ->capture_default_str()
                  ->check(kBitrateCheck);
  cmd.add_flag("-v,--vbr", v.settings.vbr, "variable bit rate (at -V 0 unless -V says)");
  cmd.add_option("-B,--vbr-max", v.settings.vbrMax, "maximum bit rate with --vbr (kbit/s)")
      ->type_name("KBPS")
      ->capture_default_str()
      ->check(kBitrateCheck);
  // transform() is used because the validator rewrites the text, and the rewritten word is what
  // gets stored.
  cmd.add_option("-m,--mode", v.settings.mode, "stereo | joint | dual | mono, or lame's s | j | d | m")
      ->type_name("MODE")
      ->capture_default_str()
      ->transform(kModeCheck);
  cmd.add_option("-q,--quality", v.quality, "normal | low | high, or lame's 0 (best, slowest) to 9 (fastest)")
      ->type_name("Q")
      ->capture_default_str()
      ->transform(kQualityCheck);
  // With ignore_case, IsMember also turns the typed word into the spelling of its list, which the
  // lookup in kPriorities depends on.
  cmd.add_option("-p,--priority", v.priority, "idle | normal | high: the process priority while encoding")
      ->type_name("P")
      ->transform(CLI::IsMember({"idle", "normal", "high"}, CLI::ignore_case));
  cmd.add_flag("--quiet", v.settings.quiet, "no progress output");
  cmd.add_flag("--no-info-frame", v.noInfoFrame,
               "no Info frame (gapless playback data) in front of a constant bit rate MP3");
  addLameOptions(cmd, v.lame);
}

// The settings, or why the options cannot go together.
std::optional<std::string> finishEncodeOptions(const EncodeOptionValues& v, EncodeSettings& s) {
  // Everything in s is overwritten first, then adjusted. When a problem is returned s is already
  // partly filled, so the callers give up the request.
  s = v.settings;
  // at() would throw on an unknown word, but the option's check lets only the three keys through.
  // Without -p the priority from the settings stays.
  if (!v.priority.empty()) s.priority = kPriorities.at(v.priority);
  s.infoFrame = !v.noInfoFrame;
  // "7" becomes the number 7 in lameQuality and leaves s.quality as it was; a word such as the
  // default goes to s.quality instead.
  if (v.quality.size() == 1 && v.quality[0] >= '0' && v.quality[0] <= '9') {
    s.lameQuality = v.quality[0] - '0';
  } else {
    s.quality = v.quality;
  }
  // The lame options come last, on top of the settings made above. The flag is true whenever -b
  // was typed, even with its default value.
  return applyLameOptions(v.lame, v.bitrate->count() > 0, s);
}

// The pointer to member lets one loop bind each option to its field. The fields are optional, so
// an option that was not given differs from one given an empty value.
struct TagFieldOption {
  const char* name;
  std::optional<std::string> TagEdits::*field;
  const char* help;
};

// The order here is the order in the help. Both names in a string belong to one option: --title
// and --tt fill the same field.
const TagFieldOption kTagFieldOptions[] = {
    {"--title,--tt", &TagEdits::title, "title"},
    {"--artist,--ta", &TagEdits::artist, "artist"},
    {"--album,--tl", &TagEdits::album, "album"},
    {"--year,--ty", &TagEdits::year, "year"},
    {"--comment,--tc", &TagEdits::comment, "comment"},
    {"--track,--tn", &TagEdits::track, "track number (ID3v1: 0 to 255, \"3/12\" keeps 3)"},
    {"--genre,--tg", &TagEdits::genre, "ID3v1: a genre name or number (vek genres); ID3v2: the text"},
    {"--composer", &TagEdits::composer, "composer (ID3v2 only)"},
    {"--original-artist", &TagEdits::originalArtist, "original artist (ID3v2 only)"},
    {"--copyright", &TagEdits::copyright, "copyright (ID3v2 only)"},
    {"--url", &TagEdits::url, "web address (ID3v2 only)"},
    {"--encoded-by", &TagEdits::encodedBy, "encoded by (ID3v2 only)"},
};

}  // namespace

// CLI11 keeps references into edits and fills them during the parse, so edits must live at least
// that long.
void addTagFieldOptions(CLI::App& cmd, TagEdits& edits, const std::string& group) {
  for (const TagFieldOption& f : kTagFieldOptions) {
    CLI::Option* option = cmd.add_option(f.name, edits.*f.field, f.help)->type_name("TEXT");
    // An empty group name is not passed on, because CLI11 hides options of the group "" from the
    // help; here it means the default group.
    if (!group.empty()) option->group(group);
  }
}

namespace {

// Checks of `tag set` that need several options at once. Genre names are
// looked up later, against the control's own genre list.
std::optional<std::string> checkTagSet(const TagSetRequest& r) {
  // Asked first, so that a command without any field gets the list of options rather than a
  // complaint about tag kinds.
  if (r.edits.empty()) {
    return "no field to set: give at least one of --title, --artist, --album, --year, "
           "--comment, --track, --genre, --composer, --original-artist, --copyright, --url, "
           "--encoded-by";
  }
  return checkTagEdits(r.edits, r.v1, r.v2);
}

// For the command "tag set" the hint reads "Run 'vek tag set --help'"; an empty command, when none
// was recognised, points at the program's own help.
std::string usageText(const std::string& command, const std::string& message) {
  std::string help = command.empty() ? "vek --help" : "vek " + command + " --help";
  return "vek: " + message + "\nRun '" + help + "' to see the options.\n";
}

// The outcome carries no request, only the exit code and the text for stderr.
ParseOutcome usageError(const std::string& command, const std::string& message) {
  ParseOutcome outcome;
  outcome.exitCode = kExitUsage;
  outcome.err = usageText(command, message);
  return outcome;
}

// Takes the request by value: the callers pass their own as an lvalue, so it is copied and
// outlives the parser's local objects.
ParseOutcome requestOutcome(Request request) {
  ParseOutcome outcome;
  outcome.request = std::move(request);
  return outcome;
}

// Each command's subcommand and the values its options write into while
// CLI11 parses; the options hold references to them, so they stay put.
struct EncodeCommand {
  // The subcommand belongs to the app, here as in the structs below; the pointer is kept so that
  // finishRequest() can ask whether it was parsed.
  CLI::App* cmd = nullptr;
  EncodeRequest request;
  EncodeOptionValues options;
};

struct BatchCommand {
  CLI::App* cmd = nullptr;
  BatchRequest request;
  EncodeOptionValues options;
};

struct TagShowCommand {
  CLI::App* cmd = nullptr;
  TagShowRequest request;
};

// --v1 and --v2 are read apart from the request, whose default is both kinds.
struct TagSetCommand {
  CLI::App* cmd = nullptr;
  TagSetRequest request;
  bool v1 = false, v2 = false;
};

struct TagRemoveCommand {
  CLI::App* cmd = nullptr;
  TagRemoveRequest request;
  bool v1 = false, v2 = false;
};

struct AboutCommand {
  CLI::App* cmd = nullptr;
  AboutRequest request;
};

struct ExampleCommand {
  CLI::App* cmd = nullptr;
  ExampleRequest request;
};

// Must exist before addCommands() binds options to its members, and must not be copied or moved
// until the parse has ended.
struct Commands {
  EncodeCommand encode;
  BatchCommand batch;
  TagShowCommand tagShow;
  TagSetCommand tagSet;
  TagRemoveCommand tagRemove;
  CLI::App* genres = nullptr;
  AboutCommand about;
  ExampleCommand example;
};

void setUpProgram(CLI::App& app) {
  app.set_version_flag("--version", std::string("vek ") + vek::settings::kVersion);
  // Exactly one command is needed, so a bare "vek" is a usage error and not an empty run.
  app.require_subcommand(1);
  app.footer("Run 'vek COMMAND --help' for the options of a command.");
}

void addEncodeCommand(CLI::App& app, EncodeCommand& c, unsigned defaultJobs) {
  c.cmd = app.add_subcommand("encode", "encode an audio file to MP3");
  // Inputs, pipes, default output, tags and --json: cli/app/encode_options.h.
  c.cmd->add_option("INPUT", c.request.input, "the audio file (any libsndfile reads), or - for standard input")
      ->required();
  // Not required: when it is missing the string stays empty, and finishEncode() fills in the
  // default.
  c.cmd->add_option("OUTPUT", c.request.output,
                    "the MP3 file to write, or - for standard output (default: INPUT with "
                    "its extension replaced by .mp3)");
  addEncodeOptions(*c.cmd, c.options);
  addEncodeExtras(*c.cmd, c.request.extras);
  c.cmd->add_flag("-n,--no-clobber", c.request.noClobber, "leave an existing OUTPUT alone (nothing is encoded)");
  // Set before the parse, which overwrites it only if -j is given. The help describes the default
  // in words, so it reads the same on every machine.
  c.request.jobs = defaultJobs;
  c.cmd
      ->add_option("-j,--jobs", c.request.jobs,
                   "segments of the file encoded at once, each at least 10 s long (default: "
                   "the number of cores; 1: one job)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  // For tests: segments of a few seconds' files.
  c.cmd->add_option("--min-segment-seconds", c.request.minSegmentSeconds)->check(CLI::Range(0.01, 3600.0))->group("");
  // The empty group keeps this option out of the help, as it does the one above.
  c.cmd->add_flag("--show-segments", c.request.showSegments)->group("");
  c.cmd->footer(std::string("On a terminal, space pauses and resumes, q or Ctrl-C cancels; the partial MP3 "
                            "stays playable.\n\n") +
                kInputConversionText);
}

void addBatchCommand(CLI::App& app, BatchCommand& c, unsigned defaultJobs) {
  // As in addEncodeCommand(), this default must be in place before parsing.
  c.request.jobs = defaultJobs;
  c.cmd = app.add_subcommand("batch",
                             "encode many audio files, N at a time; OUTPUT is DIR/<name>.mp3, or beside each input");
  // Bound to a vector, so this one positional takes any number of names.
  c.cmd->add_option("INPUT", c.request.inputs, "the audio files")->required();
  c.cmd->footer(kInputConversionText);
  c.cmd->add_option("-o,--output-dir", c.request.outputDir, "the folder for the MP3 files (default: beside each input)")
      ->type_name("DIR");
  c.cmd->add_flag("-n,--no-clobber", c.request.noClobber, "leave existing outputs alone; they are listed as skipped");
  c.cmd->add_flag("-r,--recursive", c.request.recursive,
                  "a folder as INPUT gives its audio files, the whole tree (kept under -o)");
  c.cmd->add_option("-j,--jobs", c.request.jobs, "files encoded at once (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  addEncodeOptions(*c.cmd, c.options);
  addEncodeExtras(*c.cmd, c.request.extras);
}

void addTagShowCommand(CLI::App& tag, TagShowCommand& c) {
  c.cmd = tag.add_subcommand("show", "list the ID3v1 and ID3v2 tags of one file or more");
  c.cmd->add_option("FILE", c.request.files, "the MP3 files (with more than one, a header names each)")->required();
  c.cmd->add_flag("--json", c.request.json, "print one JSON object (with more than one file: one a line, named)");
}

void addTagSetCommand(CLI::App& tag, TagSetCommand& c) {
  c.cmd = tag.add_subcommand("set", "write fields to the tags; fields not given keep their current value");
  c.cmd->add_option("FILE", c.request.files, "the MP3 files, each written on its own")->required();
  c.cmd->add_flag("--v1", c.v1, "write the ID3v1 tag (default: both kinds)");
  c.cmd->add_flag("--v2", c.v2, "write the ID3v2 tag (default: both kinds)");
  // The empty group name leaves these fields in the default group of the help, beside the other
  // options.
  addTagFieldOptions(*c.cmd, c.request.edits, "");
  c.cmd->add_flag("--force", c.request.force,
                  "write the tags even into a file that begins as another container (WAV, AIFF, FLAC, Ogg, ...)");
  c.cmd->footer("An empty value (--comment '') clears the field.");
}

void addTagRemoveCommand(CLI::App& tag, TagRemoveCommand& c) {
  c.cmd = tag.add_subcommand("remove", "remove the tags of one file or more");
  c.cmd->add_option("FILE", c.request.files, "the MP3 files, each done on its own")->required();
  c.cmd->add_flag("--v1", c.v1, "remove the ID3v1 tag (default: both kinds)");
  c.cmd->add_flag("--v2", c.v2, "remove the ID3v2 tag (default: both kinds)");
}

// tag show | set | remove
void addTagCommands(CLI::App& app, Commands& c) {
  CLI::App* tag = app.add_subcommand("tag", "show, set or remove the ID3 tags of an MP3 file");
  // As at the top level, "vek tag" without show, set or remove is a usage error.
  tag->require_subcommand(1);
  addTagShowCommand(*tag, c.tagShow);
  addTagSetCommand(*tag, c.tagSet);
  addTagRemoveCommand(*tag, c.tagRemove);
}

void addAboutCommand(CLI::App& app, AboutCommand& c) {
  c.cmd = app.add_subcommand("about", "show the About box (its text without a display)");
  c.cmd->add_flag("--text", c.request.text, "print the About text instead of showing the box");
}

void addExampleCommand(CLI::App& app, ExampleCommand& c) {
  c.cmd = app.add_subcommand("example", "write a built-in example WAV file (a short tune) to try vek on");
  c.cmd->add_option("OUTPUT", c.request.output, "the WAV file to write")->required();
  // The default shown in the help is the value the request holds now.
  c.cmd->add_option("-s,--seconds", c.request.seconds, "its length")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 3600.0));
}

// In the order --help lists them.
void addCommands(CLI::App& app, Commands& c) {
  // Asked once, so both commands get the same default.
  const unsigned defaultJobs = availableCores();
  addEncodeCommand(app, c.encode, defaultJobs);
  addBatchCommand(app, c.batch, defaultJobs);
  addTagCommands(app, c);
  c.genres = app.add_subcommand("genres", "list the 149 ID3v1 genre numbers and names");
  addAboutCommand(app, c.about);
  addExampleCommand(app, c.example);
}

// CLI11 says "Could not convert: --bitrate = fast".
std::string reworded(const std::string& message) {
  // "Could not convert: --bitrate = fast" becomes "--bitrate takes a number; 'fast' is not one it
  // can take". This depends on CLI11's exact wording: if it changes, the pattern no longer matches
  // and the message passes through unaltered.
  std::smatch m;
  static const std::regex kConversion("Could not convert: (\\S+) = (.*)");
  if (std::regex_match(message, m, kConversion)) {
    return m[1].str() + " takes a number; '" + m[2].str() + "' is not one it can take";
  }
  return message;
}

// The innermost command that was being parsed, so the hint points at its
// own --help.
std::string parsedCommandName(CLI::App& app) {
  std::string command;
  // Called without arguments, get_subcommands() gives the commands met in the parse, not all that
  // exist. "vek tag set" therefore yields "tag set", and a mistake before any command yields an
  // empty string.
  for (CLI::App* sub : app.get_subcommands()) {
    command = sub->get_name();
    for (CLI::App* inner : sub->get_subcommands()) command += " " + inner->get_name();
  }
  return command;
}

// Parses into the commands' values; an outcome only when parsing ends the
// run (help, version, a usage error).
std::optional<ParseOutcome> parseInto(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them in reverse
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests reach us as exceptions derived from ParseError, so their handlers
    // must stand before the general one or they would end as usage errors.
    std::ostringstream out, err;
    // Given these streams, exit() writes the help into out instead of printing it, and the caller
    // decides where it goes.
    app.exit(e, out, err);
    ParseOutcome outcome;
    outcome.exitCode = kExitSuccess;
    outcome.out = out.str();
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    ParseOutcome outcome;
    outcome.exitCode = kExitSuccess;
    // The exception's text is the version line itself, which lacks a newline.
    outcome.out = std::string(e.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& e) {
    return usageError(parsedCommandName(app), reworded(e.what()));
  }
  return std::nullopt;
}

ParseOutcome finishEncode(EncodeCommand& c) {
  EncodeRequest& encode = c.request;
  // The settings are completed first; any problem ends the command with its own usage hint.
  if (auto problem = finishEncodeOptions(c.options, encode.settings)) return usageError("encode", *problem);
  if (encode.output.empty()) encode.output = defaultOutput(encode.input);
  if (auto problem = checkEncodeExtras(encode.extras)) return usageError("encode", *problem);
  // This comes after the default output is filled in, so it tests the name that will really be
  // used.
  if (encode.extras.json && encode.output == "-") {
    return usageError("encode", "--json and the output - both want standard output: give an OUTPUT file");
  }
  return requestOutcome(encode);
}

ParseOutcome finishBatch(BatchCommand& c) {
  BatchRequest& batch = c.request;
  if (auto problem = finishEncodeOptions(c.options, batch.settings)) return usageError("batch", *problem);
  if (auto problem = checkEncodeExtras(batch.extras)) return usageError("batch", *problem);
  for (const std::string& input : batch.inputs) {
    // Only the exact word "-" is meant; a file of that name can be given as "./-".
    if (input == "-") return usageError("batch", "standard input (-) is for vek encode, not vek batch");
  }
  return requestOutcome(batch);
}

ParseOutcome finishTagSet(TagSetCommand& c) {
  // With neither flag the request keeps its default. --v1 alone sets v1 and clears v2, and both
  // flags set both. This has to happen before checkTagSet(), which reads the two values.
  if (c.v1 || c.v2) {
    c.request.v1 = c.v1;
    c.request.v2 = c.v2;
  }
  if (auto problem = checkTagSet(c.request)) return usageError("tag set", *problem);
  return requestOutcome(c.request);
}

ParseOutcome finishTagRemove(TagRemoveCommand& c) {
  // The same rule as in finishTagSet(): naming one kind leaves the other tag alone.
  if (c.v1 || c.v2) {
    c.request.v1 = c.v1;
    c.request.v2 = c.v2;
  }
  return requestOutcome(c.request);
}

// The request of the command that was parsed, after the checks that need
// several of its options at once.
ParseOutcome finishRequest(Commands& c) {
  // At most one of these is true, because the app and its tag command each accept exactly one
  // subcommand.
  if (c.encode.cmd->parsed()) return finishEncode(c.encode);
  if (c.batch.cmd->parsed()) return finishBatch(c.batch);
  if (c.tagShow.cmd->parsed()) return requestOutcome(c.tagShow.request);
  if (c.tagSet.cmd->parsed()) return finishTagSet(c.tagSet);
  if (c.tagRemove.cmd->parsed()) return finishTagRemove(c.tagRemove);
  if (c.genres->parsed()) return requestOutcome(GenresRequest{});
  if (c.about.cmd->parsed()) return requestOutcome(c.about.request);
  if (c.example.cmd->parsed()) return requestOutcome(c.example.request);
  // A successful parse has always chosen one of the commands above, so this only completes the
  // function.
  return ParseOutcome{};
}

}  // namespace

ParseOutcome parseCommandLine(const std::vector<std::string>& args) {
  CLI::App app{"vek encodes audio files to MP3 and reads, writes and removes their ID3 tags.", "vek"};
  setUpProgram(app);
  // Lives in this frame together with the app, whose options point into it. The result holds
  // copies, so nothing refers to either after the return.
  Commands commands;
  addCommands(app, commands);
  // A value here means the run ends now, with help, version or a usage error; the requests may be
  // half filled then and are not looked at.
  if (auto ended = parseInto(app, args)) return *ended;
  return finishRequest(commands);
}

}  // namespace vek::cli
