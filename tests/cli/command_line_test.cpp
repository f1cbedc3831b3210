// The command line: what each command makes of its options, and the words
// that end with a usage error before anything runs.
#include "cli/app/command_line.h"

#include <gtest/gtest.h>

namespace vek::cli {
namespace {

// Takes the words after the program name, so the first element is the command. What comes back
// holds either a request or the text and exit code to end with, and the tests below read nothing
// else.
ParseOutcome parse(std::vector<std::string> args) { return parseCommandLine(args); }

// Unpacks the one request type a test expects. A mismatch is recorded as a failure, with the
// parser's error text if there is no request at all, and the caller then gets a default-built T,
// so T must be default constructible.
template <typename T>
T requestOf(const ParseOutcome& o) {
  EXPECT_TRUE(o.request.has_value()) << o.err;
  EXPECT_TRUE(o.request && std::holds_alternative<T>(*o.request));
  // The checks are made again because EXPECT does not stop the function: reading an empty optional
  // is undefined, and std::get on the wrong alternative throws.
  return o.request && std::holds_alternative<T>(*o.request) ? std::get<T>(*o.request) : T{};
}

TEST(CommandLine, EncodeDefaults) {
  auto r = requestOf<EncodeRequest>(parse({"encode", "in.wav", "out.mp3"}));
  EXPECT_EQ(r.input, "in.wav");
  EXPECT_EQ(r.output, "out.mp3");
  EXPECT_EQ(r.settings.bitrate, 128);
  EXPECT_FALSE(r.settings.vbr);
  // The VBR ceiling has a value even while VBR is off, so turning on --vbr alone needs no -B.
  EXPECT_EQ(r.settings.vbrMax, 320);
  EXPECT_EQ(r.settings.mode, "joint");
  EXPECT_EQ(r.settings.quality, "normal");
  // Priority is optional, so "not given" stays distinct from the levels 1 to 3.
  EXPECT_FALSE(r.settings.priority.has_value());
  EXPECT_FALSE(r.settings.quiet);
}

TEST(CommandLine, EncodeOptionsInBothSpellings) {
  // The first list has short options after the file names, the second long ones before them, with
  // --vbr-max joined to its value by "=". Both must give the same request, so one set of checks
  // serves for both.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"encode", "a.wav", "b.mp3", "-b", "96", "-v", "-B", "256", "-m", "mono", "-q", "high", "-p", "idle",
            "--quiet"},
           {"encode", "--bitrate", "96", "--vbr", "--vbr-max=256", "--mode", "mono", "--quality", "high", "--priority",
            "idle", "--quiet", "a.wav", "b.mp3"}}) {
    auto r = requestOf<EncodeRequest>(parse(args));
    EXPECT_EQ(r.input, "a.wav");
    EXPECT_EQ(r.settings.bitrate, 96);
    EXPECT_TRUE(r.settings.vbr);
    EXPECT_EQ(r.settings.vbrMax, 256);
    EXPECT_EQ(r.settings.mode, "mono");
    EXPECT_EQ(r.settings.quality, "high");
    EXPECT_EQ(r.settings.priority, 1);
    EXPECT_TRUE(r.settings.quiet);
  }
}

// The control would take "Mono" as stereo; the command line hands on the
// control's own spelling.
TEST(CommandLine, WordsAreMatchedWithoutCaseAndPassedInTheControlsSpelling) {
  auto r = requestOf<EncodeRequest>(parse({"encode", "a.wav", "b.mp3", "-m", "Mono", "-q", "LOW", "-p", "High"}));
  EXPECT_EQ(r.settings.mode, "mono");
  EXPECT_EQ(r.settings.quality, "low");
  // Mode and quality travel as words, but priority is turned into its number.
  EXPECT_EQ(r.settings.priority, 3);
}

TEST(CommandLine, PriorityNumbers) {
  const std::pair<const char*, int32_t> cases[] = {{"idle", 1}, {"normal", 2}, {"high", 3}};
  for (auto [word, level] : cases) {
    EXPECT_EQ(requestOf<EncodeRequest>(parse({"encode", "a", "b", "-p", word})).settings.priority, level);
  }
}

TEST(CommandLine, Batch) {
  auto r = requestOf<BatchRequest>(parse({"batch", "-j", "4", "-b", "192", "-o", "out", "a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(r.jobs, 4u);
  EXPECT_EQ(r.outputDir, "out");
  EXPECT_EQ(r.inputs, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(r.settings.bitrate, 192);
  // Without -j the number of jobs is left open; the test only requires at least one, since zero
  // would run nothing.
  EXPECT_GE(requestOf<BatchRequest>(parse({"batch", "-o", "d", "x.wav"})).jobs, 1u);
  auto tree = requestOf<BatchRequest>(parse({"batch", "-r", "-n", "music"}));
  EXPECT_TRUE(tree.recursive && tree.noClobber);
  EXPECT_EQ(tree.outputDir, "");  // beside each input
  // A lone input is a complete encode command: the output name may be left out.
  EXPECT_TRUE(requestOf<EncodeRequest>(parse({"encode", "-n", "a.wav"})).noClobber);
}

TEST(CommandLine, TagCommands) {
  auto show = requestOf<TagShowRequest>(parse({"tag", "show", "f.mp3", "--json"}));
  EXPECT_EQ(show.files, std::vector<std::string>{"f.mp3"});
  EXPECT_TRUE(show.json);
  // Options may come after or between the files.
  auto many = requestOf<TagSetRequest>(parse({"tag", "set", "a.mp3", "b.mp3", "--album", "X", "c.mp3"}));
  EXPECT_EQ(many.files, (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(many.edits.album, "X");

  auto set =
      requestOf<TagSetRequest>(parse({"tag", "set", "f.mp3", "--title", "T", "--genre", "Rock", "--comment", ""}));
  EXPECT_TRUE(set.v1 && set.v2);  // both kinds by default
  EXPECT_EQ(set.edits.title, "T");
  EXPECT_EQ(set.edits.genre, "Rock");
  // An unset optional does not compare equal to "", so this check tells a field given empty from
  // one not given, such as artist below.
  EXPECT_EQ(set.edits.comment, "");  // given empty: cleared
  EXPECT_FALSE(set.edits.artist.has_value());

  // Naming one kind of tag drops the default of both, so --v2 alone turns ID3v1 off. The composer
  // is accepted here, while the same option with only --v1 is a usage error.
  auto v2only = requestOf<TagSetRequest>(parse({"tag", "set", "f.mp3", "--v2", "--composer", "C"}));
  EXPECT_FALSE(v2only.v1);
  EXPECT_TRUE(v2only.v2);

  auto remove = requestOf<TagRemoveRequest>(parse({"tag", "remove", "f.mp3", "--v1"}));
  EXPECT_TRUE(remove.v1);
  EXPECT_FALSE(remove.v2);
  auto removeBoth = requestOf<TagRemoveRequest>(parse({"tag", "remove", "f.mp3"}));
  EXPECT_TRUE(removeBoth.v1 && removeBoth.v2);
}

TEST(CommandLine, UsageErrorsExit2WithAHint) {
  // Each row should have one thing wrong, so that its failure points to one rule. Numbers must be
  // whole words ("128k" fails) and fit the type ("99999999999" fails). The tag rows without --v1
  // or --v2 write both tags, so ID3v1 limits apply: track 256 and genre 149 are refused.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"encode"},
      {"encode", "a.wav", "b.mp3", "extra"},
      {"encode", "a.wav", "b.mp3", "-m", "weird"},
      {"encode", "a.wav", "b.mp3", "-q", "best"},
      {"encode", "a.wav", "b.mp3", "-p", "turbo"},
      {"encode", "a.wav", "b.mp3", "-b", "fast"},
      {"encode", "a.wav", "b.mp3", "-b", "128k"},
      {"encode", "a.wav", "b.mp3", "-b", "99999999999"},
      {"encode", "a.wav", "b.mp3", "-B", "x"},
      {"encode", "a.wav", "b.mp3", "-b"},
      {"encode", "a.wav", "b.mp3", "--no-such-option"},
      {"batch", "-o", "out"},  // no input
      {"batch", "-j", "0", "-o", "out", "a.wav"},
      {"batch", "-j", "many", "-o", "out", "a.wav"},
      {"tag"},
      {"tag", "show"},
      {"tag", "set", "f.mp3"},  // nothing to set
      {"tag", "set", "f.mp3", "--v1", "--composer", "C"},
      {"tag", "set", "f.mp3", "--track", "three"},
      {"tag", "set", "f.mp3", "--track", "256"},
      {"tag", "set", "f.mp3", "--genre", "149"},
      {"tag", "set", "f.mp3", "--title"},
      {"genres", "extra"},
      {"example"},
      {"example", "x.wav", "-s", "0"},
  };
  for (const auto& args : cases) {
    ParseOutcome o = parse(args);
    // The words joined again name the failing row in the output; for the row with no arguments
    // this stays empty.
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(o.exitCode, kExitUsage) << line;
    EXPECT_FALSE(o.request.has_value()) << line;
    EXPECT_NE(o.err.find("vek: "), std::string::npos) << line;
    EXPECT_NE(o.err.find("--help"), std::string::npos) << line << o.err;
    // Usage errors go to the error text alone, so output that a script captures stays empty.
    EXPECT_TRUE(o.out.empty()) << line;
  }
}

// A bit rate the job would refuse (108, after the control is made) is a usage
// error that lists the accepted ones; every accepted one passes.
TEST(CommandLine, BitRatesOutsideTheMp3ListAreUsageErrors) {
  // Must match the wording of the message, separators included, and hold the same rates as the
  // loop at the end of this test.
  const std::string list = "32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320";
  // The values fall below the list (0, -128, 31), between its entries (100, 130) and above it
  // (384, 500). "-128" must be read as the value of -b, not as another option, to reach this
  // message. Both limits are tried, in encode and in batch.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"encode", "a.wav", "b.mp3", "-b", "100"},
           {"encode", "a.wav", "b.mp3", "-b", "0"},
           {"encode", "a.wav", "b.mp3", "-b", "-128"},
           {"encode", "a.wav", "b.mp3", "--bitrate=384"},
           {"encode", "a.wav", "b.mp3", "-v", "-B", "500"},
           {"batch", "-o", "out", "a.wav", "-b", "130"},
           {"batch", "-o", "out", "a.wav", "--vbr-max", "31"},
       }) {
    ParseOutcome o = parse(args);
    EXPECT_EQ(o.exitCode, kExitUsage) << args.back();
    EXPECT_FALSE(o.request.has_value());
    EXPECT_NE(o.err.find("the accepted ones are " + list), std::string::npos) << o.err;
  }
  // The ceiling is checked without -v: it is stored as given even when VBR is off.
  for (int kbps : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
    auto r = requestOf<EncodeRequest>(
        parse({"encode", "a.wav", "b.mp3", "-b", std::to_string(kbps), "-B", std::to_string(kbps)}));
    EXPECT_EQ(r.settings.bitrate, kbps);
    EXPECT_EQ(r.settings.vbrMax, kbps);
  }
}

TEST(CommandLine, UsageErrorNamesTheWordAndTheCommandsHelp) {
  ParseOutcome o = parse({"encode", "a.wav", "b.mp3", "-m", "weird"});
  EXPECT_NE(o.err.find("weird"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("vek encode --help"), std::string::npos) << o.err;
  ParseOutcome t = parse({"tag", "set", "f.mp3", "--track", "x"});
  // For a nested command the hint must carry the whole path, "tag set", not just "tag".
  EXPECT_NE(t.err.find("vek tag set --help"), std::string::npos) << t.err;
}

// What is not an ID3v1 value is fine when only the ID3v2 tag is written.
TEST(CommandLine, Id3v2TakesAnyText) {
  auto r = requestOf<TagSetRequest>(parse({"tag", "set", "f.mp3", "--v2", "--track", "three", "--genre", "Synthwave"}));
  EXPECT_EQ(r.edits.track, "three");
  EXPECT_EQ(r.edits.genre, "Synthwave");
}

TEST(CommandLine, HelpAndVersionExit0OnStdout) {
  // "encode" alone is a usage error for its missing input, so help has to be recognised before
  // required arguments are checked.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"encode", "--help"}, {"tag", "set", "--help"}, {"batch", "--help"}}) {
    ParseOutcome o = parse(args);
    EXPECT_EQ(o.exitCode, kExitSuccess);
    EXPECT_FALSE(o.request.has_value());
    EXPECT_NE(o.out.find("Usage"), std::string::npos) << o.out;
    EXPECT_TRUE(o.err.empty());
  }
  EXPECT_NE(parse({"encode", "--help"}).out.find("--vbr-max"), std::string::npos);
  ParseOutcome v = parse({"--version"});
  EXPECT_EQ(v.exitCode, kExitSuccess);
  // rfind with position 0 tests for a prefix: it can match only at the very start.
  EXPECT_EQ(v.out.rfind("vek ", 0), 0u) << v.out;
}

// lame's spellings of the settings, as EncodeSettings fields.
struct LameCase {
  // Added after "encode a.wav b.mp3", so a row lists only what it is about.
  std::vector<std::string> options;
  int32_t bitrate;
  bool vbr;
  // Empty unless -V or a VBR preset names a quality; --vbr alone leaves it empty.
  std::optional<int32_t> vbrQuality;
  // 0 when no average bit rate was asked for.
  int32_t abr;
  // Set by a numeric -q or by -h; a word after -q goes to quality instead.
  std::optional<int32_t> lameQuality;
  // In Hz, while --resample is written in kHz: "22.05" becomes 22050. 0 when the option is absent.
  int32_t rate;
  // The defaults here let a row stop after the rate when mode and quality are untouched.
  std::string mode = "joint";
  std::string quality = "normal";
};

TEST(CommandLine, LameSpellings) {
  // The bit rate depends on the other options when -b is absent. With -V, --abr or a preset other
  // than insane it drops to 32, yet --vbr alone keeps 128. With --resample it follows rate and
  // mode: 96 at 32 kHz, 64 at 22.05 kHz, 32 at 11.025 kHz, 64 for 48 kHz mono. A given -b wins, as
  // in the row with --resample 32 and -b 192.
  const LameCase cases[] = {
      {{"-V", "2"}, 32, true, 2, 0, {}, 0},
      {{"-V", "9", "-b", "64"}, 64, true, 9, 0, {}, 0},
      {{"--vbr"}, 128, true, {}, 0, {}, 0},
      {{"--preset", "medium"}, 32, true, 4, 0, {}, 0},
      {{"--preset", "standard"}, 32, true, 2, 0, {}, 0},
      {{"--preset", "extreme"}, 32, true, 0, 0, {}, 0},
      {{"--preset", "insane"}, 320, false, {}, 0, {}, 0},
      {{"--preset", "185"}, 32, false, {}, 185, {}, 0},
      {{"--abr", "160"}, 32, false, {}, 160, {}, 0},
      {{"--abr", "100", "-b", "64"}, 64, false, {}, 100, {}, 0},
      {{"-q", "2", "-b", "192"}, 192, false, {}, 0, 2, 0},
      {{"-q", "high"}, 128, false, {}, 0, {}, 0, "joint", "high"},
      {{"-h"}, 128, false, {}, 0, 2, 0},
      {{"--resample", "32"}, 96, false, {}, 0, {}, 32000},
      {{"--resample", "22.05"}, 64, false, {}, 0, {}, 22050},
      {{"--resample=11.025"}, 32, false, {}, 0, {}, 11025},
      {{"--resample", "48", "-m", "m"}, 64, false, {}, 0, {}, 48000, "mono"},
      {{"--resample", "32", "-b", "192"}, 192, false, {}, 0, {}, 32000},
      {{"-m", "s"}, 128, false, {}, 0, {}, 0, "stereo"},
      {{"-m", "j"}, 128, false, {}, 0, {}, 0, "joint"},
      {{"-m", "d"}, 128, false, {}, 0, {}, 0, "dual"},
      {{"-m", "M"}, 128, false, {}, 0, {}, 0, "mono"},
  };
  for (const LameCase& c : cases) {
    std::vector<std::string> args = {"encode", "a.wav", "b.mp3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string line = ::testing::PrintToString(c.options);
    auto s = requestOf<EncodeRequest>(parse(args)).settings;
    EXPECT_EQ(s.bitrate, c.bitrate) << line;
    EXPECT_EQ(s.vbr, c.vbr) << line;
    EXPECT_EQ(s.vbrQuality, c.vbrQuality) << line;
    EXPECT_EQ(s.abrBitrate, c.abr) << line;
    EXPECT_EQ(s.lameQuality, c.lameQuality) << line;
    EXPECT_EQ(s.outputSampleRate, c.rate) << line;
    EXPECT_EQ(s.mode, c.mode) << line;
    EXPECT_EQ(s.quality, c.quality) << line;
  }
  // The same spellings reach batch.
  auto b = requestOf<BatchRequest>(parse({"batch", "-o", "out", "a.wav", "-V", "5", "--resample", "44.1"}));
  EXPECT_EQ(b.settings.vbrQuality, 5);
  EXPECT_EQ(b.settings.outputSampleRate, 44100);
}

TEST(CommandLine, LameTagOptions) {
  auto r = requestOf<EncodeRequest>(parse({"encode", "a.wav", "--tt", "T", "--ta", "A", "--tl", "L", "--ty", "1999",
                                           "--tc", "C", "--tn", "3", "--tg", "Rock"}));
  const TagEdits& t = r.extras.tags;
  EXPECT_EQ(t.title, "T");
  EXPECT_EQ(t.artist, "A");
  EXPECT_EQ(t.album, "L");
  EXPECT_EQ(t.year, "1999");
  EXPECT_EQ(t.comment, "C");
  // The track number stays text, as it does for the tag command.
  EXPECT_EQ(t.track, "3");
  EXPECT_EQ(t.genre, "Rock");
}

// What vek cannot do the way lame does is refused with what to write instead.
TEST(CommandLine, LameOptionsRefusedWithWhatToWrite) {
  // Three kinds of refusal: options with no counterpart, values out of range, and options that set
  // the same thing twice. The insane preset already fixes 320, so -b clashes with it; -h already
  // means quality 2, so -q clashes with that. Each text is only a fragment of the message, so the
  // rest can be reworded freely.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--lowpass", "16"}, "leave --lowpass out"},
      {{"--highpass", "100"}, "leave --highpass out"},
      {{"-s", "44.1"}, "give a WAV"},
      {{"-r"}, "convert the input"},
      {{"-x"}, "no bytes to swap"},
      {{"-f"}, "write -q 7"},
      {{"-V", "10"}, "-V"},
      {{"-V", "2.5"}, "-V"},
      {{"--abr", "7"}, "--abr"},
      {{"--abr", "400"}, "--abr"},
      {{"--preset", "loud"}, "'loud' is none of them"},
      {{"--preset", "cbr"}, "write -b N"},
      {{"--preset", "insane", "-b", "128"}, "leave -b out"},
      {{"-V", "2", "--abr", "128"}, "give one of them"},
      {{"--preset", "standard", "-V", "0"}, "give one of them"},
      {{"--abr", "128", "--vbr"}, "give one of them"},
      {{"-h", "-q", "5"}, "not both"},
      {{"-q", "10"}, "0 (best, slowest) to 9"},
      {{"--resample", "44"}, "not an MP3 sample rate"},
      {{"-m", "f"}, "-m"},
  };
  for (const auto& [options, expected] : cases) {
    std::vector<std::string> args = {"encode", "a.wav", "b.mp3"};
    args.insert(args.end(), options.begin(), options.end());
    ParseOutcome o = parse(args);
    EXPECT_EQ(o.exitCode, kExitUsage) << o.err;
    EXPECT_FALSE(o.request.has_value());
    EXPECT_NE(o.err.find(expected), std::string::npos) << ::testing::PrintToString(options) << ": " << o.err;
  }
}

TEST(CommandLine, V1Track) {
  // An empty pair of braces means no value, which differs from 0: empty text and "0" both give 0.
  // "3/12" gives the part before the slash, but what follows the slash must be a number too.
  // Spaces, signs and anything above 255 give no value, and a number too long for the type must
  // not wrap into range.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"", 0},   {"0", 0},   {"7", 7},    {"255", 255}, {"3/12", 3}, {"256", {}},         {"-1", {}},
      {"x", {}}, {"3/", {}}, {"3/x", {}}, {"3 ", {}},   {" 3", {}},  {"99999999999", {}},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(parseV1Track(text), expected) << text;
}

}  // namespace
}  // namespace vek::cli
