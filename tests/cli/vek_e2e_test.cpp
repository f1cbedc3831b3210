// vek as a user runs it: the installed program, in a private folder, with
// real WAV files; every MP3 it writes is decoded with libmpg123.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/cli/terminal_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "vek_build_settings.h"

namespace vek::test {
namespace {

// Both paths come from the build settings: the installed program, and the folder of golden files
// that expectGolden() reads and can rewrite.
const std::string kVek = VEK_INSTALLED_PROGRAM;
const std::string kGolden = VEK_CLI_GOLDEN_DIR;

// Each test gets a fresh folder and passes vek names relative to it, then checks the exit code,
// the exact streams and the files left behind. Tests that need a live process or another
// environment start from options() instead of calling vek().
class VekE2e : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  // Runs the installed vek in the test's folder, with its own temporary
  // folder (where the control deploys its libraries) and no display.
  ProcessResult vek(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, options());
  }

  // This returns a new value each time, so a test can add variables to its copy, as the DISPLAY
  // test does, without affecting its other runs.
  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }

  std::string wav(const std::string& name, double seconds = 2.0, cli::WavFormat format = {}) {
    std::string path = dir_.file(name);
    // A fatal ASSERT needs a function returning void, so this helper, which returns the path, has
    // to use EXPECT.
    EXPECT_EQ(cli::writeExampleWav(path, seconds, format), "");
    return path;
  }

  // The control puts its libraries in this folder under the private temporary one, so the folder's
  // existence shows whether a control was brought up.
  bool deployed() const { return std::filesystem::exists(tmp_ + "/VekSoftware"); }

  // dir_ has to be declared before tmp_, whose initialiser calls dir_.file().
  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

// Compares with a golden file; VEK_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = kGolden + "/" + name;
  // In update mode the new text is written first and then read back, so the comparison below
  // passes against what was just stored.
  if (std::getenv("VEK_UPDATE_GOLDEN")) writeFile(path, actual);
  Bytes expected = readFile(path);
  EXPECT_EQ(actual, std::string(expected.begin(), expected.end())) << path;
}

// The decoded length stands for the input, to within one frame. (At low bit
// rates the encoder may lower the sample rate.)
void expectWholeAudio(const Mp3Probe& p, double seconds) {
  ASSERT_TRUE(p.decoded) << p.error;
  // The sample rate is a divisor in the next check, so a zero has to stop the helper here.
  ASSERT_GT(p.sampleRate, 0);
  // The tolerance is one frame in seconds. For MPEG-1 Layer III at 44100 Hz that is 1152 / 44100,
  // about 0.026 s.
  EXPECT_NEAR(static_cast<double>(contentSamples(p)) / p.sampleRate, seconds,
              static_cast<double>(samplesPerFrame(p.mpegVersion)) / p.sampleRate);
}

// The modes and bit rates are the sets found over the whole file, so a single frame in another
// mode or at another fixed rate fails the case.
struct OptionCase {
  std::vector<std::string> options;
  std::set<FrameMode> modes;
  std::set<int> bitrates;  // empty: variable, checked by range
  int channels = 2;
};

TEST_F(VekE2e, EncodeWithEachOption) {
  // The first row pins the defaults, joint stereo at 128 kbit/s, and the quality and priority rows
  // must not alter them. The last row asks for a variable rate from 96 up to 192.
  const OptionCase cases[] = {
      {{}, {FrameMode::JointStereo}, {128}},
      {{"-b", "64"}, {FrameMode::JointStereo}, {64}},
      {{"--bitrate", "320", "--mode", "stereo"}, {FrameMode::Stereo}, {320}},
      {{"-m", "dual"}, {FrameMode::DualChannel}, {128}},
      {{"-m", "mono", "-b", "96"}, {FrameMode::Mono}, {96}, 1},
      {{"-q", "low"}, {FrameMode::JointStereo}, {128}},
      {{"-q", "high"}, {FrameMode::JointStereo}, {128}},
      {{"-p", "idle"}, {FrameMode::JointStereo}, {128}},
      {{"-p", "normal"}, {FrameMode::JointStereo}, {128}},
      {{"-v", "-b", "96", "-B", "192"}, {FrameMode::JointStereo}, {}},
  };
  std::string input = wav("in.wav", 2.0);
  for (const OptionCase& c : cases) {
    std::string what;
    for (const auto& o : c.options) what += o + " ";
    // The options follow the file names, so this also covers options given after operands. Every
    // case writes the same out.mp3 and so has to replace the previous one.
    std::vector<std::string> args = {"encode", "--quiet", "in.wav", "out.mp3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = vek(args);
    ASSERT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "") << what;  // --quiet: no progress

    Mp3Probe p = probeMp3(dir_.file("out.mp3"));
    expectWholeAudio(p, 2.0);
    EXPECT_EQ(p.channels, c.channels) << what;
    EXPECT_EQ(p.modes, c.modes) << what;
    // An empty set marks variable bit rate: the file needs a Xing header and more than one rate.
    // The set is ordered, so its last element is the highest rate, which must not exceed the 192
    // given with -B.
    if (c.bitrates.empty()) {
      EXPECT_EQ(p.infoFrame, "Xing") << what;
      EXPECT_GT(p.bitrates.size(), 1u) << what;
      EXPECT_LE(*p.bitrates.rbegin(), 192) << what;
    } else {
      EXPECT_EQ(p.bitrates, c.bitrates) << what;
    }
  }
}

TEST_F(VekE2e, MissingInputExits1WithError5) {
  ProcessResult r = vek({"encode", "absent.wav", "out.mp3"});
  EXPECT_EQ(r.exitCode, 1);
  // The control's numbered line comes first and vek's own explanation second; the exact comparison
  // fixes both the order and the absence of progress text.
  EXPECT_EQ(r.err, "error 5: The input file or path is invalid\nvek: cannot read 'absent.wav': it does not exist\n");
  EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
}

// An output that names a folder, however it is spelt, reaches the control as
// one and is refused for want of a file name; nothing is written.
TEST_F(VekE2e, AnOutputNamingAFolderHasNoFileName) {
  wav("in.wav", 0.5);
  std::filesystem::create_directory(dir_.file("outdir"));
  // The spellings cover a trailing slash, the current folder, a path through "..", a folder that
  // does not exist and an absolute path. All must end in the same error, and "missing/" must not
  // be created on the way.
  for (const std::string& output :
       std::vector<std::string>{"outdir/", ".", "outdir/..", "missing/", dir_.file("outdir") + "/"}) {
    ProcessResult r = vek({"encode", "--quiet", "in.wav", output});
    EXPECT_EQ(r.exitCode, 1) << output;
    EXPECT_EQ(r.err, "error 110: Destination filename is missing\n") << output;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("outdir")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

// The control compares names only; another spelling of the same file must
// not get the input overwritten by its own encoding.
TEST_F(VekE2e, EncodingAFileOntoItselfIsRefused) {
  wav("in.wav", 0.5);
  std::filesystem::create_directory(dir_.file("sub"));
  // The symbolic link has a name unlike the input's, so comparing path text, even after tidying
  // "..", would not reveal that they are one file.
  std::filesystem::create_symlink(dir_.file("in.wav"), dir_.file("link.wav"));
  Bytes before = readFile(dir_.file("in.wav"));
  for (const std::string& output : {std::string("sub/../in.wav"), std::string("link.wav")}) {
    ProcessResult r = vek({"encode", "in.wav", output});
    EXPECT_EQ(r.exitCode, 1) << output;
    EXPECT_EQ(r.err, "error 2: The input file is the same as the output\n") << output;
  }
  // The copy keeps its WAV content under an .mp3 name. With -o sub, the output for sub/in.mp3 is
  // again sub/in.mp3, so the batch would write onto its own input. That is why the last check
  // compares this file with the WAV's bytes.
  std::filesystem::copy_file(dir_.file("in.wav"), dir_.file("sub/in.mp3"));
  ProcessResult batch = vek({"batch", "-o", "sub", "sub/in.mp3"});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_NE(batch.err.find("sub/in.mp3: error 2: The input file is the same as the output"), std::string::npos)
      << batch.err;
  EXPECT_EQ(readFile(dir_.file("in.wav")), before);
  EXPECT_EQ(readFile(dir_.file("sub/in.mp3")), before);
}

TEST_F(VekE2e, UsageErrorsExit2BeforeAnyControlIsMade) {
  wav("in.wav", 0.5);
  // Besides bad values, the rows hold combinations that cannot work: in.wav and sub/in.wav would
  // both become out/in.mp3, and --composer has no field in an ID3v1 tag. x.mp3 is not created, so
  // its row must fail on the track text before the file is looked for.
  const std::vector<std::vector<std::string>> cases = {
      {"encode", "in.wav", "out.mp3", "-m", "weird"},
      {"encode", "in.wav", "out.mp3", "-q", "best"},
      {"encode", "in.wav", "out.mp3", "-p", "turbo"},
      {"encode", "in.wav", "out.mp3", "-b", "fast"},
      {"encode", "in.wav", "out.mp3", "-b"},
      {"encode", "in\\put.wav", "out.mp3"},
      {"batch", "-j", "0", "-o", "out", "in.wav"},
      {"batch", "-o", "out", "in.wav", "sub/in.wav"},
      {"tag", "set", "x.mp3", "--track", "many"},
      {"encode", "in.wav", "--v1", "--composer", "C"},
      {"encode", "in.wav", "--track", "many"},
      {"encode", "--json", "in.wav", "-"},
      {"batch", "-o", "out", "-"},
      {"frobnicate"},
  };
  for (const auto& args : cases) {
    ProcessResult r = vek(args);
    EXPECT_EQ(r.exitCode, 2) << args.back() << r.err;
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("vek: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
  // Checking the arguments has to come before bringing up the control, which would leave its
  // library folder behind.
  EXPECT_FALSE(deployed()) << "a control was brought up for a usage error";
}

TEST_F(VekE2e, TagSetMergesAndShowGivesTheJson) {
  wav("in.wav", 1.0);
  ASSERT_EQ(vek({"encode", "--quiet", "in.wav", "song.mp3"}).exitCode, 0);
  // With neither --v1 nor --v2 the fields go to both tags. The genre is given in lower case, so it
  // also passes through the lookup that ignores case.
  ProcessResult set1 = vek({"tag", "set", "song.mp3", "--title", "Morning", "--artist", "Vek", "--track", "3/12",
                            "--genre", "rock", "--comment", "First"});
  ASSERT_EQ(set1.exitCode, 0) << set1.err;
  // Merging: only the album and composer change; the rest stays.
  ASSERT_EQ(vek({"tag", "set", "song.mp3", "--album", "Examples", "--composer", "Someone"}).exitCode, 0);
  // One kind alone: the ID3v1 fields stay as they were.
  ASSERT_EQ(vek({"tag", "set", "song.mp3", "--v2", "--genre", "Synthwave", "--url", "https://example.org/"}).exitCode,
            0);
  ProcessResult show = vek({"tag", "show", "song.mp3", "--json"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  // The golden file shows the result of all three edits at once, so a field lost by a later merge
  // appears as a difference.
  expectGolden("tags_after_merge.json", show.out);
  // The tagged file still plays, whole.
  expectWholeAudio(probeMp3(dir_.file("song.mp3")), 1.0);
}

TEST_F(VekE2e, TagRemove) {
  wav("in.wav", 1.0);
  ASSERT_EQ(vek({"encode", "--quiet", "in.wav", "plain.mp3"}).exitCode, 0);
  std::filesystem::copy_file(dir_.file("plain.mp3"), dir_.file("song.mp3"));
  ASSERT_EQ(vek({"tag", "set", "song.mp3", "--title", "T", "--composer", "C"}).exitCode, 0);
  // This guards the last comparison: if setting the tags had changed nothing, finding the files
  // equal after removal would prove nothing.
  ASSERT_FALSE(filesEqual(dir_.file("plain.mp3"), dir_.file("song.mp3")));

  ASSERT_EQ(vek({"tag", "remove", "song.mp3", "--v1"}).exitCode, 0);
  ProcessResult show = vek({"tag", "show", "song.mp3", "--json"});
  EXPECT_NE(show.out.find("\"id3v1\": null"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("\"Composer\": \"C\""), std::string::npos) << show.out;

  // The ID3v1 tag is already gone, so this run also shows that a kind with nothing to remove is no
  // failure. What remains must match the untagged copy byte for byte.
  ASSERT_EQ(vek({"tag", "remove", "song.mp3"}).exitCode, 0);
  EXPECT_TRUE(filesEqual(dir_.file("plain.mp3"), dir_.file("song.mp3")));
  ProcessResult none = vek({"tag", "show", "song.mp3"});
  EXPECT_EQ(none.out, "No ID3v1 tag.\nNo ID3v2 tag.\n");
}

// A file shorter than an ID3v1 trailer has none to remove: removing both
// kinds takes its ID3v2 tag and succeeds.
TEST_F(VekE2e, TagRemoveOnAFileTooShortForAnId3v1Tag) {
  // 50 bytes are fewer than the 128 of an ID3v1 trailer. The content need not be audio, since the
  // tag commands take the file as it is.
  writeFile(dir_.file("short.mp3"), std::string(50, 'x'));
  Bytes plain = readFile(dir_.file("short.mp3"));
  ASSERT_EQ(vek({"tag", "set", "short.mp3", "--v2", "--title", "T"}).exitCode, 0);
  ASSERT_NE(readFile(dir_.file("short.mp3")), plain);
  // The order matters: the first run takes the ID3v2 tag away, and the second asks for ID3v1 alone
  // on a file that is already plain. Both must succeed silently.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"tag", "remove", "short.mp3"},
                                               std::vector<std::string>{"tag", "remove", "short.mp3", "--v1"}}) {
    ProcessResult r = vek(args);
    EXPECT_EQ(r.exitCode, 0) << args.size() << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir_.file("short.mp3")), plain);
  }
}

TEST_F(VekE2e, TagFailuresExit1WithTheNumber) {
  wav("in.wav", 0.5);
  ASSERT_EQ(vek({"encode", "--quiet", "in.wav", "song.mp3"}).exitCode, 0);
  chmod(dir_.file("song.mp3").c_str(), 0444);
  ProcessResult readOnly = vek({"tag", "set", "song.mp3", "--title", "T"});
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_EQ(readOnly.err.rfind("error 1: 'song.mp3' is read-only", 0), 0u) << readOnly.err;
  // The number 1 appears for a different method here, so the text after it has to tell the two
  // failures apart.
  ProcessResult absent = vek({"tag", "show", "absent.mp3"});
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_EQ(absent.err.rfind("error 1: cannot open 'absent.mp3'", 0), 0u) << absent.err;
  // The name is not in the ID3v1 list, so this is a usage error with exit 2, and the message
  // points to --v2, where a genre is free text. It is reported although the file is still
  // read-only.
  ProcessResult genre = vek({"tag", "set", "song.mp3", "--genre", "Synthwave"});
  EXPECT_EQ(genre.exitCode, 2);
  EXPECT_NE(genre.err.find("--v2"), std::string::npos) << genre.err;
}

// An ID3v2 header whose size cannot be trusted: nothing reads or removes that
// tag, but the ID3v1 tag at the other end is still shown.
TEST_F(VekE2e, ADamagedId3v2HeaderHidesOnlyThatTag) {
  // The length is passed because the header contains zero bytes, which would otherwise end the
  // string. An ID3v2 size has seven bits in each of its four bytes, so 00 00 7F 7F means 127 * 128
  // + 127 = 16383, far more than the 428 bytes that follow.
  std::string bytes("ID3\x03\0\0\0\0\x7f\x7f", 10);
  bytes += std::string(300, '\x55');
  std::string trailer = "TAGKept";
  // Padding to 127 and adding the genre byte gives the 128 bytes an ID3v1 trailer must have at the
  // end of the file.
  trailer.resize(127, '\0');
  trailer += '\xff';  // no genre number the list knows
  writeFile(dir_.file("damaged.mp3"), bytes + trailer);
  Bytes before = readFile(dir_.file("damaged.mp3"));

  ProcessResult show = vek({"tag", "show", "damaged.mp3"});
  // The exit code reports the damaged tag although stdout still carries the readable one, so a
  // script has to check both.
  EXPECT_EQ(show.exitCode, 1);
  EXPECT_EQ(show.out, "ID3v1 tag:\n  Title            Kept\nID3v2 tag: cannot be read.\n");
  EXPECT_EQ(show.err.rfind("error 3: ", 0), 0u) << show.err;
  EXPECT_EQ(show.err.find("remove"), std::string::npos) << show.err;

  ProcessResult json = vek({"tag", "show", "damaged.mp3", "--json"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_NE(json.out.find("\"Title\": \"Kept\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"id3v2\": null"), std::string::npos) << json.out;
  // The error text must not depend on the output format.
  EXPECT_EQ(json.err, show.err);

  ProcessResult remove = vek({"tag", "remove", "damaged.mp3", "--v2"});
  EXPECT_EQ(remove.exitCode, 1);
  EXPECT_EQ(remove.err,
            "error 3: the size of the ID3v2 tag of 'damaged.mp3' cannot be trusted (its header is "
            "damaged), so the tag cannot be removed; the file is unchanged\n");
  EXPECT_EQ(readFile(dir_.file("damaged.mp3")), before);
}

// A deployment folder that others may write: the control's own line, then
// where the folder is in POSIX terms and what it must be.
TEST_F(VekE2e, AnUnusableDeploymentFolderIsNamedWithWhatItMustBe) {
  wav("in.wav", 0.5);
  writeFile(dir_.file("song.mp3"), std::string(200, 'x'));
  const std::string folder = tmp_ + "/VekSoftware";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // mkdir() filters its mode through the umask, so the write bits for group and others have to be
  // set with chmod().
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // The control reports the path in Windows form, while the hint gives the POSIX path that can be
  // pasted into a shell.
  const std::string error =
      "error 70: Unable to create the destination folder " + dir_.windows("tmp") + "\\VekSoftware\\\n";
  const std::string hint = "vek: the deployment folder " + folder +
                           " has mode 0777; it must be a folder of yours that group and others "
                           "cannot write (mode 0700): run 'chmod 0700 " +
                           folder + "'\n";
  // The same two-part error must come from a tag command and from an encode, because both need the
  // control's libraries.
  ProcessResult show = vek({"tag", "show", "song.mp3"});
  EXPECT_EQ(show.exitCode, 1);
  EXPECT_EQ(show.out, "");
  EXPECT_EQ(show.err, error + hint);
  ProcessResult encode = vek({"encode", "--quiet", "in.wav", "out.mp3"});
  EXPECT_EQ(encode.exitCode, 1);
  EXPECT_EQ(encode.err, error + hint);
  // A batch says it once, after the first file.
  ProcessResult batch = vek({"batch", "-j", "1", "-o", "out", "in.wav", "song.mp3"});
  EXPECT_EQ(batch.exitCode, 1);
  // One job fixes the order, so the hint is followed directly by the second file's "[2/2]" line.
  EXPECT_NE(batch.err.find("in.wav: " + error + hint + "[2/2]"), std::string::npos) << batch.err;
  // The first and last positions are equal only if the hint occurs once.
  EXPECT_EQ(batch.err.find(hint), batch.err.rfind(hint)) << batch.err;
  // A default-constructed directory_iterator is the end iterator, so equality means that the
  // folder is empty.
  EXPECT_EQ(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator())
      << "a library was written into a folder others may write";
}

TEST_F(VekE2e, Genres) {
  ProcessResult r = vek({"genres"});
  ASSERT_EQ(r.exitCode, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 149u);
  // Numbers are right-aligned to three columns and followed by a space. The name of entry 148 is
  // itself a blank, hence the two trailing spaces in its line.
  EXPECT_EQ(lines[0], "  0 Blues");
  EXPECT_EQ(lines[17], " 17 Rock");
  EXPECT_EQ(lines[147], "147 Synthpop");
  EXPECT_EQ(lines[148], "148  ");
}

// A display that is named but cannot be opened (nothing listens on :9999)
// is no display: the About text is printed instead of nothing.
TEST_F(VekE2e, AboutWithAnUnreachableDisplayPrintsTheText) {
  ProcessOptions unreachable = options();
  // This adds to the isolated environment, which otherwise offers no display. The output must
  // equal that of --text, run below without the extra variable.
  unreachable.env.push_back({"DISPLAY", ":9999"});
  ProcessResult r = runProcess({kVek, "about"}, unreachable);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, runProcess({kVek, "about", "--text"}, options()).out);
  EXPECT_NE(r.out.find("ActiveX OCX to encode wav pcm in mp3 files"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// A WAV of `repeats` times the example's audio, made by repeating its bytes.
void writeLongWav(const std::string& path, const std::string& scratch, int repeats) {
  ASSERT_EQ(cli::writeExampleWav(scratch, 10.0), "");
  Bytes one = readFile(scratch);
  // The example's header takes 44 bytes, so the rest is sample data that can be repeated as it
  // stands.
  Bytes data(one.begin() + 44, one.end());
  // WAV sizes are 32-bit fields, so the repeated data has to stay below 4 GiB.
  uint32_t size = static_cast<uint32_t>(data.size() * repeats);
  Bytes header(one.begin(), one.begin() + 44);
  // Stores a value as four bytes, lowest first, as WAV requires: 0x00010203 becomes 03 02 01 00.
  auto put = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (v >> (8 * i)) & 0xFF;
  };
  // The size at offset 4 leaves out the 8 bytes before its end, so it is the data size plus 44 - 8
  // = 36. The one at offset 40 counts the samples alone.
  put(4, size + 36);
  put(40, size);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  // Writing the same block repeatedly keeps ten seconds of audio in memory instead of the full
  // length.
  for (int i = 0; i < repeats; ++i) out.write(reinterpret_cast<const char*>(data.data()), data.size());
  ASSERT_TRUE(out.good());
}

TEST_F(VekE2e, SigintCancelsAndLeavesAPlayableMp3) {
  writeLongWav(dir_.file("long.wav"), dir_.file("ten.wav"), 60);  // ten minutes
  // One job: what a cancel of a split encode leaves is split_encode_test's.
  ChildProcess child({kVek, "encode", "long.wav", "long.mp3", "-j", "1"}, options());
  // The first line of progress: the encode runs.
  ASSERT_TRUE(child.waitForStderr(" 10%", 60000));
  // The signal is sent only after 10% has shown, about 60 of the 600 seconds, so there is audio to
  // keep and much left to cancel.
  child.signal(SIGINT);
  ProcessResult r = child.wait();
  EXPECT_EQ(r.exitCode, 128 + SIGINT);  // as a shell reports Ctrl-C
  EXPECT_NE(r.err.find("error 112: User abort\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("100%"), std::string::npos) << r.err;

  Mp3Probe p = probeMp3(dir_.file("long.mp3"));
  ASSERT_TRUE(p.decoded) << p.error;
  // The lower bound of 30 s leaves room below the 60 s already reported, and the upper one shows
  // that the encode did not run to its end.
  EXPECT_GT(p.seconds(), 30.0);
  EXPECT_LT(p.seconds(), 600.0);
}

// One job: what pausing and cancelling a split encode does is
// split_encode_test's.
TEST_F(VekE2e, KeysOnATerminalPauseResumeAndCancel) {
  writeLongWav(dir_.file("long.wav"), dir_.file("ten.wav"), 60);
  TerminalProcess vek({kVek, "encode", "long.wav", "long.mp3", "-j", "1"}, options());
  ASSERT_TRUE(vek.started());
  EXPECT_TRUE(vek.waitFor("(space pauses, q cancels)", 30000)) << vek.seen();
  // The text ends with the "x" of the speed and the escape sequence that clears the rest of the
  // line. Waiting for it means the encode is under way before the pause is typed.
  EXPECT_TRUE(vek.waitFor("x\033[K", 60000)) << vek.seen();  // the bar with a speed
  ASSERT_TRUE(vek.type(" "));
  EXPECT_TRUE(vek.waitFor("paused (space resumes)", 10000)) << vek.seen();
  // While paused the file does not grow.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The size is taken after the first 300 ms, so writes still in progress when the pause was
  // announced do not count as growth.
  auto size = std::filesystem::file_size(dir_.file("long.mp3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(std::filesystem::file_size(dir_.file("long.mp3")), size);
  // The space resumes the encode and the q then cancels it, both sent in one write.
  ASSERT_TRUE(vek.type(" q"));
  EXPECT_TRUE(vek.waitFor("error 112: User abort", 30000)) << vek.seen();
  // A cancel by key is an ordinary failure with exit 1, unlike SIGINT, which gives 128 plus the
  // signal number.
  EXPECT_EQ(vek.wait(), 1);
  // The keys came one by one without echo; now the terminal is as it was.
  EXPECT_TRUE(vek.localModes() & ICANON);
  EXPECT_TRUE(vek.localModes() & ECHO);
  Mp3Probe p = probeMp3(dir_.file("long.mp3"));
  EXPECT_TRUE(p.decoded) << p.error;
}

TEST_F(VekE2e, BatchOfEightFourAtATime) {
  std::vector<std::string> args = {"batch", "-j", "4", "-o", "out"};
  for (int i = 0; i < 8; ++i) {
    std::string name = "track" + std::to_string(i) + ".wav";
    // The lengths rise from 1.0 s to 2.75 s in steps of 0.25 s, so if parallel encodes swapped
    // their outputs, the length check below would fail.
    wav(name, 1.0 + 0.25 * i);
    args.push_back(name);
  }
  ProcessResult r = vek(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("8 files: 8 encoded, 0 failed in \\d+:\\d\\d\n"))) << r.out;
  for (int i = 0; i < 8; ++i) {
    expectWholeAudio(probeMp3(dir_.file("out/track" + std::to_string(i) + ".mp3")), 1.0 + 0.25 * i);
    EXPECT_NE(r.err.find("track" + std::to_string(i) + ".wav: encoded in"), std::string::npos) << r.err;
  }
}

TEST_F(VekE2e, BatchWithAFailureExits1AndEncodesTheRest) {
  wav("good.wav", 0.5);
  writeFile(dir_.file("bad.wav"), std::string(200, 'x'));
  // The inputs fail in two ways, one unreadable as audio and one absent, with the good file
  // between them, so the batch has to go on after a failure.
  ProcessResult r = vek({"batch", "-j", "2", "--quiet", "-o", "out", "bad.wav", "good.wav", "absent.wav"});
  EXPECT_EQ(r.exitCode, 1);
  // The summary is still printed under --quiet, which drops the lines about successful files but
  // not the errors.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("3 files: 1 encoded, 2 failed in \\d+:\\d\\d\n"))) << r.out;
  EXPECT_NE(r.err.find("bad.wav: cannot read 'bad.wav' as audio: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("absent.wav: error 5: The input file or path is invalid"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("good.wav"), std::string::npos) << r.err;  // --quiet: no line for success
  expectWholeAudio(probeMp3(dir_.file("out/good.mp3")), 0.5);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, since that would match at every
  // position without end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Times and this test's folder differ from run to run, the vendor texts from
// build to build.
std::string masked(std::string text, const std::string& folder) {
  // The order matters: the URL and the address may contain the vendor name, so they are replaced
  // whole before the name is.
  text = replaced(text, folder, "$DIR");
  text = replaced(text, vek::settings::kRightsNotice, "$RIGHTS_NOTICE");
  text = replaced(text, vek::settings::kVendorUrl, "$VENDOR_URL");
  text = replaced(text, vek::settings::kSupportAddress, "$SUPPORT_ADDRESS");
  text = replaced(text, vek::settings::kVendorName, "$VENDOR_NAME");
  // A speed such as "41.7x" becomes "N.Nx", and the next step turns both "0:03" and "1:02:03" into
  // "M:SS".
  text = std::regex_replace(text, std::regex("\\d+\\.\\dx"), "N.Nx");
  return std::regex_replace(text, std::regex("\\b\\d+:\\d\\d(:\\d\\d)?\\b"), "M:SS");
}

// A session of commands against golden output: stdout, stderr and exit
// status of each, times masked.
TEST_F(VekE2e, GoldenSession) {
  // The commands share one folder and build on each other: the first makes tune.wav, the second
  // tune.mp3, and the tag commands change that file in turn. Moving or adding a command can change
  // the output of those after it. The batches use one job so that their lines come in a fixed
  // order.
  const std::vector<std::vector<std::string>> session = {
      {"example", "tune.wav", "--seconds", "3"},
      {"encode", "tune.wav", "tune.mp3"},
      {"tag", "show", "tune.mp3", "--json"},
      {"tag", "set", "tune.mp3", "--title", "Morning", "--artist", "Vek", "--track", "3", "--genre", "Ambient",
       "--comment", "A comment that is longer than the ID3v1 tag can keep"},
      {"tag", "show", "tune.mp3"},
      {"tag", "show", "tune.mp3", "--json"},
      {"tag", "remove", "tune.mp3", "--v2"},
      {"tag", "show", "tune.mp3", "--json"},
      {"tag", "set", "tune.mp3", "--genre", "Synthwave"},
      {"tag", "set", "tune.mp3", "--v1", "--composer", "C"},
      {"encode", "absent.wav", "out.mp3"},
      {"encode", "tune.mp3", "out.mp3"},
      {"encode", "tune.wav", "TUNE.WAV"},
      {"encode", "tune.wav", "out.mp3", "-b", "100"},
      {"encode", "tune.wav", "out.mp3", "-m", "weird"},
      {"encode", "tune.wav", "out.mp3", "--bitrate", "fast"},
      {"encode", "tune.wav"},
      {"encode", "tune\\1.wav", "out.mp3"},
      {"batch", "-j", "1", "-o", "out", "tune.wav", "tune.mp3"},
      {"batch", "-j", "1", "-o", "out", "tune.wav", "absent.wav"},
      {"about"},
      {"--version"},
  };
  std::string transcript;
  for (const auto& args : session) {
    std::string line = "$ vek";
    // Arguments are joined with plain spaces and no quoting, so a title or comment of several
    // words appears bare in the transcript.
    for (const auto& a : args) line += " " + a;
    ProcessResult r = vek(args);
    transcript += line + "\n[exit " + std::to_string(r.exitCode) + "]\n";
    // A stream without output gets no heading, so text that newly appears on it shows up as added
    // lines in the comparison.
    if (!r.out.empty()) transcript += "--- stdout\n" + r.out;
    if (!r.err.empty()) transcript += "--- stderr\n" + r.err;
  }
  expectGolden("session.txt", masked(transcript, dir_.path()));
}

}  // namespace
}  // namespace vek::test
