// vek with the files and habits people have, as a user runs the installed
// program: inputs of every kind libsndfile writes (made here, at test time),
// pipes, tags carried from the source, --json, the batch view on a terminal.
// Every MP3 is decoded with libmpg123 and checked against the source's
// signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/input/native_wav.h"
#include "tests/cli/audio_fixture.h"
#include "tests/cli/run_process.h"
#include "tests/cli/terminal_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

const std::string kVek = VEK_INSTALLED_PROGRAM;
const std::string kGolden = VEK_CLI_GOLDEN_DIR;

class VekInputs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }

  ProcessResult vek(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, options());
  }

  ProcessResult shell(const std::string& command) { return runProcess({"/bin/sh", "-c", command}, options()); }

  std::string tones(const std::string& name, const ToneFile& file) {
    std::string path = dir_.file(name);
    EXPECT_EQ(writeTones(path, file), "") << name;
    return path;
  }

  // What vek leaves in the temporary folder: only the control's deployment
  // folder, never a temporary of its own.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
      if (e.path().filename() != "VekSoftware") names.push_back(e.path().filename());
    }
    return names;
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

struct InputCase {
  const char* name;  // the file name; its extension tells libsndfile nothing, the format does
  ToneFile file;
  long rate;  // what the MP3 decodes to
};

// The tones the MP3's channel `out` must hold, with their amplitudes: the
// source channel itself, or for more than two channels the BS.775 mix.
std::vector<std::pair<double, double>> expectedTones(int sourceChannels, int out) {
  if (sourceChannels <= 2) return {{toneFrequency(out), kToneAmplitude}};
  const double k = 0.70710678, scale = 1 / (1 + 2 * k);
  // L R C LFE Ls Rs: the low-frequency channel is left out.
  if (out == 0) {
    return {{toneFrequency(0), kToneAmplitude * scale},
            {toneFrequency(2), kToneAmplitude * k * scale},
            {toneFrequency(4), kToneAmplitude * k * scale}};
  }
  return {{toneFrequency(1), kToneAmplitude * scale},
          {toneFrequency(2), kToneAmplitude * k * scale},
          {toneFrequency(5), kToneAmplitude * k * scale}};
}

TEST_F(VekInputs, EveryKindOfInputEncodesToItsSignal) {
  const double s = 0.7;
  const InputCase cases[] = {
      {"u8.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 2, s}, 44100},
      {"s16.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, s}, 44100},
      {"s24.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, s}, 44100},
      {"s32.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 2, s}, 48000},
      {"f32.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, s}, 44100},
      {"f64.wav", {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, 1, s}, 44100},
      {"ext2.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, s}, 44100},
      {"ext6.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 6, s}, 48000},
      {"rf64.wav", {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 2, s}, 44100},
      {"w64.w64", {SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, 2, s}, 44100},
      {"plain.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, s}, 44100},
      {"float.aifc", {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, 2, s}, 44100},
      {"s24.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, s}, 48000},
      {"mono.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, s}, 44100},
      {"six.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 6, s}, 44100},
      {"vorbis.ogg", {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, s}, 44100},
      {"opus.opus", {SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, s}, 48000},
      {"hi96.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2, s}, 48000},
      {"hi96mono.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 1, s}, 48000},
      {"low11.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, s}, 11025},
      {"low11.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 2, s}, 11025},
      // The lowest rate taken, up to the engine's lowest (one channel: the
      // second's tone would lie above its Nyquist frequency).
      {"low1k.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1, s}, 8000},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    tones(c.name, c.file);
    ProcessResult r = vek({"encode", "--quiet", c.name, "out.mp3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    Mp3Probe p = probeMp3(dir_.file("out.mp3"), true);
    ASSERT_TRUE(p.decoded) << p.error;
    EXPECT_EQ(p.sampleRate, c.rate);
    const int outChannels = std::min(c.file.channels, 2);
    // A mono source is encoded as one channel however the mode is set.
    EXPECT_EQ(p.channels, outChannels);
    EXPECT_NEAR(static_cast<double>(contentSamples(p)) / p.sampleRate, c.file.seconds,
                static_cast<double>(samplesPerFrame(p.mpegVersion)) / p.sampleRate);
    for (int ch = 0; ch < p.channels; ++ch) {
      std::vector<double> freqs;
      for (auto [hz, level] : expectedTones(c.file.channels, ch)) {
        EXPECT_NEAR(toneLevel(p.pcm, p.channels, ch, p.sampleRate, hz), level, 0.1 * level)
            << "channel " << ch << ", " << hz << " Hz";
        freqs.push_back(hz);
      }
      // Nothing of the other channels' tones (the other side, the LFE).
      for (int other = 0; other < c.file.channels; ++other) {
        double hz = toneFrequency(other);
        if (std::find(freqs.begin(), freqs.end(), hz) != freqs.end()) continue;
        EXPECT_LT(toneLevel(p.pcm, p.channels, ch, p.sampleRate, hz), 0.01)
            << "channel " << ch << " holds " << hz << " Hz";
      }
      EXPECT_GT(toneSnr(p.pcm, p.channels, ch, p.sampleRate, freqs), 20.0) << "channel " << ch;
    }
  }
}

// libsndfile's own reason, as it gives it for the file.
std::string libsndfileReason(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f) {
    sf_close(f);
    return "(opens)";
  }
  return sf_strerror(nullptr);
}

TEST_F(VekInputs, UnreadableInputsExit1WithLibsndfilesReason) {
  std::string flac = tones("good.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2.0});
  Bytes bytes = readFile(flac);
  // Audio frames, past the metadata blocks (and their padding) at the front.
  for (std::size_t i = bytes.size() * 6 / 10; i < bytes.size() * 9 / 10; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7);
  }
  writeFile(dir_.file("corrupt.flac"), bytes);
  writeFile(dir_.file("notes.txt"), std::string("a few words, not audio\n"));
  writeFile(dir_.file("empty.wav"), std::string());

  for (const std::string name : {"corrupt.flac", "notes.txt", "empty.wav"}) {
    SCOPED_TRACE(name);
    ProcessResult r = vek({"encode", name, "out.mp3"});
    EXPECT_EQ(r.exitCode, 1);
    std::string prefix = "vek: cannot read '" + name + "' as audio: ";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    std::string reason = r.err.substr(prefix.size());
    if (name == "corrupt.flac") {
      // The header is sound; the decoder stumbles on the frames.
      EXPECT_NE(reason.find("flac decoder"), std::string::npos) << reason;
    } else {
      EXPECT_EQ(reason, libsndfileReason(dir_.file(name)) + "\n");
    }
    EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

TEST_F(VekInputs, APipeGivesTheSameBytesAsTheFile) {
  tones("in.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1.5});
  tones("in.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.5});
  for (const std::string name : {"in.flac", "in.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(vek({"encode", "--quiet", name, "file.mp3"}).exitCode, 0);
    ProcessResult piped = shell("cat " + name + " | '" + kVek + "' encode - - > piped.mp3");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");  // stderr is no terminal: quiet
    EXPECT_TRUE(filesEqual(dir_.file("file.mp3"), dir_.file("piped.mp3")));
    EXPECT_FALSE(fileExists(dir_.file("-")));
    std::filesystem::rename(dir_.file("piped.mp3"), dir_.file(name + ".mp3"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  // Without OUTPUT, standard input goes to standard output, a file beside it.
  ProcessResult implied = shell("'" + kVek + "' encode - < in.flac > implied.mp3");
  ASSERT_EQ(implied.exitCode, 0) << implied.err;
  EXPECT_TRUE(filesEqual(dir_.file("in.flac.mp3"), dir_.file("implied.mp3")));
  ProcessResult beside = vek({"encode", "--quiet", "in.flac"});
  ASSERT_EQ(beside.exitCode, 0) << beside.err;
  EXPECT_TRUE(filesEqual(dir_.file("in.flac.mp3"), dir_.file("in.mp3")));
  // A reader that goes away early: a failure, and nothing left behind.
  ProcessResult closed = shell("'" + kVek + "' encode in.flac - | head -c 10 > /dev/null; exit 0");
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // --json wants stdout too: a usage error before anything is done.
  EXPECT_EQ(vek({"encode", "--json", "in.flac", "-"}).exitCode, 2);
  EXPECT_EQ(vek({"tag", "show", "-"}).exitCode, 1);
}

// A signal while vek copies a pipe that never ends: the run ends as a
// cancel does, and its temporary goes with it.
TEST_F(VekInputs, AnInterruptedCopyOfAPipeLeavesNothing) {
  const std::string fifo = dir_.file("endless");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // keeps the pipe open, never ends it
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "RIFF", 4), 4);
  // Standard input from the pipe (a named FIFO as INPUT is refused at once).
  ChildProcess child({"/bin/sh", "-c", "exec \"$0\" encode - out.mp3 < endless", kVek}, options());
  bool copying = false;
  for (int i = 0; i < 200 && !copying; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
      if (e.path().filename().string().rfind("vek-", 0) == 0) copying = true;
    }
  }
  ASSERT_TRUE(copying) << "no temporary folder appeared";
  child.signal(SIGINT);
  ProcessResult r = child.wait();
  close(writer);
  EXPECT_EQ(r.exitCode, 128 + SIGINT);
  EXPECT_EQ(r.err, "error 112: User abort\n");
  EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Below 1 kHz a file is no audio to encode, however few bytes it has: at
// 1 Hz a 40 KB WAV would convert into hours of audio. Refused before any
// conversion, from a file and from standard input alike.
TEST_F(VekInputs, RatesBelowOneKilohertzAreRefusedAtOnce) {
  tones("r1.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 200});
  tones("r999.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 999, 2, 0.5});
  tones("r500.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 500, 1, 0.5});
  const struct {
    std::string command, shown;
    int rate;
  } cases[] = {
      {"encode r1.wav out.mp3", "r1.wav", 1},
      {"encode r999.wav out.mp3", "r999.wav", 999},
      {"encode r500.flac out.mp3", "r500.flac", 500},
      {"encode - out.mp3 < r999.wav", "-", 999},
      {"batch --quiet --output-dir out r1.wav", "r1.wav", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessResult r = shell("'" + kVek + "' " + c.command);
    EXPECT_EQ(r.exitCode, 1);
    // vek's own line; a batch puts its file's place and name before it.
    EXPECT_NE(r.err.find("'" + c.shown + "' has a sample rate of " + std::to_string(c.rate) +
                         " Hz; vek encodes audio of 1 kHz and more\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
    EXPECT_FALSE(fileExists(dir_.file("out/r1.mp3")));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// A small file system of its own as the temporary folder, unmounted when
// the test ends; `mounted` false where no file system can be mounted.
class SmallFolder {
 public:
  SmallFolder(const std::string& path, const std::string& size) : path_(path) {
    std::filesystem::create_directory(path);
    mounted_ = ::geteuid() == 0 &&
               std::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  ~SmallFolder() {
    if (mounted_) std::system(("umount '" + path_ + "'").c_str());
  }
  SmallFolder(const SmallFolder&) = delete;
  SmallFolder& operator=(const SmallFolder&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The 16-bit copy (and the copy of standard input, when its size is known)
// must fit the temporary folder's file system: measured before a byte is
// written, and refused with what it needs and what there is.
TEST_F(VekInputs, ACopyThatCannotFitTheTemporaryFolderIsRefusedBeforeItIsWritten) {
  const std::string small = dir_.file("small");
  SmallFolder folder(small, "256k");
  if (!folder.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  // 3 s of 44.1 kHz stereo: 517 KB as 16-bit PCM, a fifth of that as FLAC.
  tones("in.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 3});
  tones("in.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 3});
  const auto kilobytes = [](uintmax_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; };
  const struct {
    std::string command, what, needed;
  } cases[] = {
      {"encode in.flac out.mp3", "the 16-bit copy of 'in.flac'", kilobytes(44 + 44100 * 3 * 2 * 2)},
      {"encode - out.mp3 < in.wav", "the copy of standard input",
       kilobytes(std::filesystem::file_size(dir_.file("in.wav")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessOptions o = options();
    o.env.push_back({"TMPDIR", small});
    ProcessResult r = runProcess({"/bin/sh", "-c", "exec \"$0\" " + c.command, kVek}, o);
    EXPECT_EQ(r.exitCode, 1);
    const std::string head = "vek: " + c.what + " needs " + c.needed + " in " + small + ", whose file system has ";
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" KB free: free some space there, or point TMPDIR at a folder with room\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(small)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

std::string flacWithTags(const std::string& path, const std::map<int, std::string>& tags) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return sf_strerror(nullptr);
  for (const auto& [which, text] : tags) sf_set_string(f, which, text.c_str());
  std::vector<short> silence(44100 * 2 / 2);
  sf_writef_short(f, silence.data(), 44100 / 4);
  sf_close(f);
  return {};
}

nlohmann::json tagsOf(const ProcessResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

TEST_F(VekInputs, BatchCarriesEachFlacsTagsIntoBothKinds) {
  ASSERT_EQ(flacWithTags(dir_.file("a.flac"), {{SF_STR_TITLE, "Morning"},
                                               {SF_STR_ARTIST, "Vek"},
                                               {SF_STR_ALBUM, "Examples"},
                                               {SF_STR_DATE, "2024-05-01"},
                                               {SF_STR_COMMENT, "First"},
                                               {SF_STR_TRACKNUMBER, "3"},
                                               {SF_STR_GENRE, "Rock"}}),
            "");
  ASSERT_EQ(flacWithTags(dir_.file("b.flac"), {{SF_STR_TITLE, "Evening"}, {SF_STR_GENRE, "Synthwave"}}), "");
  ASSERT_EQ(flacWithTags(dir_.file("c.flac"), {}), "");
  ProcessResult r = vek({"batch", "--quiet", "-o", "out/", "a.flac", "b.flac", "c.flac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  nlohmann::json a = tagsOf(vek({"tag", "show", "out/a.mp3", "--json"}));
  EXPECT_EQ(a["id3v2"]["Title"], "Morning");
  EXPECT_EQ(a["id3v2"]["Artist"], "Vek");
  EXPECT_EQ(a["id3v2"]["Album"], "Examples");
  EXPECT_EQ(a["id3v2"]["Year"], "2024");
  EXPECT_EQ(a["id3v2"]["Comment"], "First");
  EXPECT_EQ(a["id3v2"]["Track"], "3");
  EXPECT_EQ(a["id3v2"]["Genre"], "Rock");
  EXPECT_EQ(a["id3v1"]["Title"], "Morning");
  EXPECT_EQ(a["id3v1"]["Artist"], "Vek");
  EXPECT_EQ(a["id3v1"]["Year"], "2024");
  EXPECT_EQ(a["id3v1"]["Track"], 3);
  EXPECT_EQ(a["id3v1"]["Genre"], 17);
  // A genre ID3v1 does not know stays in the ID3v2 tag only.
  nlohmann::json b = tagsOf(vek({"tag", "show", "out/b.mp3", "--json"}));
  EXPECT_EQ(b["id3v2"]["Genre"], "Synthwave");
  EXPECT_EQ(b["id3v1"]["Genre"], 148);
  EXPECT_EQ(b["id3v1"]["Title"], "Evening");
  // A source without tags gets none.
  ProcessResult c = vek({"tag", "show", "out/c.mp3"});
  EXPECT_EQ(c.out, "No ID3v1 tag.\nNo ID3v2 tag.\n");

  // The command line wins, field by field; the rest still comes from the source.
  ASSERT_EQ(vek({"batch", "--quiet", "-o", "out/", "--title", "Given", "--v2", "a.flac"}).exitCode, 0);
  nlohmann::json given = tagsOf(vek({"tag", "show", "out/a.mp3", "--json"}));
  EXPECT_EQ(given["id3v2"]["Title"], "Given");
  EXPECT_EQ(given["id3v2"]["Artist"], "Vek");
  EXPECT_TRUE(given["id3v1"].is_null());
  // Off: only the command line's fields.
  ASSERT_EQ(vek({"encode", "--quiet", "--no-tags-from-input", "--artist", "Me", "a.flac", "x.mp3"}).exitCode, 0);
  nlohmann::json off = tagsOf(vek({"tag", "show", "x.mp3", "--json"}));
  EXPECT_EQ(off["id3v2"]["Artist"], "Me");
  EXPECT_EQ(off["id3v2"]["Title"], "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(VekInputs, BatchJsonLinesParseAndMatchTheFiles) {
  tones("a.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 1.0});
  tones("b.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.5});
  writeFile(dir_.file("c.wav"), std::string("not audio"));
  ProcessResult r = vek({"batch", "--json", "-j", "2", "-o", "out", "a.flac", "b.wav", "c.wav"});
  EXPECT_EQ(r.exitCode, 1);
  std::map<std::string, nlohmann::json> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line);  // throws on anything but JSON
    lines[j["input"]] = j;
  }
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const std::pair<const char*, double> good[] = {{"a.flac", 1.0}, {"b.wav", 0.5}};
  for (auto [name, seconds] : good) {
    const nlohmann::json& j = lines[name];
    EXPECT_EQ(j["output"], "out/" + std::filesystem::path(name).replace_extension(".mp3").string());
    EXPECT_EQ(j["code"], 0);
    EXPECT_EQ(j["message"], "No error ");
    EXPECT_NEAR(j["audio_seconds"].get<double>(), seconds, 1e-3);
    EXPECT_GT(j["wall_seconds"].get<double>(), 0);
    EXPECT_NEAR(j["speed"].get<double>(), seconds / j["wall_seconds"].get<double>(), 0.05 * j["speed"].get<double>());
    EXPECT_TRUE(probeMp3(dir_.file(j["output"])).decoded);
  }
  EXPECT_EQ(lines["c.wav"]["code"], 102);
  EXPECT_EQ(lines["c.wav"]["message"].get<std::string>().rfind("cannot read 'c.wav' as audio: ", 0), 0u);
  EXPECT_TRUE(lines["c.wav"]["speed"].is_null());
  // stderr is no terminal: no progress, only the failure.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("\\[\\d/3\\] c.wav: cannot read 'c.wav' as audio: [^\n]*\n")))
      << r.err;

  ProcessResult one = vek({"encode", "--json", "b.wav", "one.mp3"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  nlohmann::json j = nlohmann::json::parse(one.out);
  EXPECT_EQ(j["input"], "b.wav");
  EXPECT_EQ(j["output"], "one.mp3");
  EXPECT_EQ(one.err, "");
}

// What a terminal shows once a program's output is drawn: \r, \n, ESC [K,
// ESC [nA and ESC [J applied to a grid of lines.
std::string screenOf(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, col = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
      col = 0;
    } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      int n = 0;
      while (j < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[j]))) n = n * 10 + (bytes[j++] - '0');
      char op = j < bytes.size() ? bytes[j] : 0;
      if (op == 'A') row -= std::min<std::size_t>(row, std::max(n, 1));
      if (op == 'K') lines[row].resize(std::min(lines[row].size(), col));
      if (op == 'J') {
        lines[row].resize(std::min(lines[row].size(), col));
        lines.resize(row + 1);
      }
      i = j;
    } else {
      if (lines[row].size() <= col) lines[row].resize(col + 1, ' ');
      lines[row][col++] = c;
    }
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

std::string maskTimes(std::string text) {
  text = std::regex_replace(text, std::regex("\\d+\\.\\dx"), "N.Nx");
  return std::regex_replace(text, std::regex("\\b\\d+:\\d\\d(:\\d\\d)?\\b"), "M:SS");
}

TEST_F(VekInputs, BatchViewOnATerminal) {
  tones("a.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, 2.0});
  tones("b.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0});
  writeFile(dir_.file("c.txt"), std::string("not audio"));
  TerminalProcess vek({kVek, "batch", "-j", "1", "-o", "out", "a.flac", "c.txt", "b.wav"}, options());
  ASSERT_TRUE(vek.started());
  EXPECT_EQ(vek.wait(), 1);
  const std::string& seen = vek.seen();
  // While it ran: a running line with its bar, and the overall line.
  EXPECT_TRUE(std::regex_search(seen, std::regex("a\\.flac +\\[[#-]{20}\\] +\\d+%"))) << seen;
  EXPECT_TRUE(std::regex_search(seen, std::regex("0/3 files  0:0\\d audio  0:0\\d elapsed"))) << seen;
  const std::string path = kGolden + "/batch_terminal.txt";
  std::string screen = maskTimes(screenOf(seen));
  if (std::getenv("VEK_UPDATE_GOLDEN")) writeFile(path, screen);
  Bytes expected = readFile(path);
  EXPECT_EQ(screen, std::string(expected.begin(), expected.end())) << path;
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vek::test
