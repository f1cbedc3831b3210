// vek and the signals a shell, `nohup` and a closed pipe send it, as a user
// runs the installed program: in every phase of a command SIGINT, SIGTERM
// and SIGHUP cancel cleanly (exit 128 + the signal, "error 112: User abort",
// no temporary left, the output decodable), a signal that came in ignored
// stays ignored, and a reader that goes away never ends vek. Each phase is
// reached by what vek shows of it (its progress, its first bytes on
// stdout, its workers, its own files), where need be with vek stopped while
// it is looked at, so that the signal lands while it is still in that phase
// or later.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/input/wav_file.h"
#include "tests/cli/audio_fixture.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

const std::string kVek = VEK_INSTALLED_PROGRAM;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kLong = 60000;  // ms: any wait for a phase on a busy machine

// The processes `pid` has started and not yet reaped (a split encode's
// workers).
size_t childCount(pid_t pid) {
  // Each thread lists the children it started itself.
  size_t n = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (std::string child; in >> child;) ++n;
  }
  return n;
}

// True when `pid` has a handler of its own for `sig` (SigCgt).
bool catches(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  }
  return false;
}

// Looks every millisecond until `ready()` holds (true) or `timeoutMs` passes.
bool pollUntil(const std::function<bool()>& ready, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A WAV of `repeats` times the example's ten seconds, made by repeating its
// bytes.
void writeLongWav(const std::string& path, const std::string& scratch, int repeats) {
  ASSERT_EQ(cli::writeExampleWav(scratch, 10.0), "");
  Bytes one = readFile(scratch);
  Bytes data(one.begin() + 44, one.end());
  const auto size = static_cast<uint32_t>(data.size() * repeats);
  Bytes header(one.begin(), one.begin() + 44);
  auto put = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (v >> (8 * i)) & 0xFF;
  };
  put(4, size + 36);
  put(40, size);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  for (int i = 0; i < repeats; ++i) out.write(reinterpret_cast<const char*>(data.data()), data.size());
  ASSERT_TRUE(out.good());
}

class VekSignalsBase {
 protected:
  void makeTmp() { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessOptions options(bool group = false, std::vector<int> ignored = {}) const {
    ProcessOptions o = isolatedVek(dir_.path(), tmp_);
    o.ownProcessGroup = group;
    o.ignoredSignals = std::move(ignored);
    return o;
  }

  std::vector<std::string> argv(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {kVek};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  ProcessResult vek(const std::vector<std::string>& args) { return runProcess(argv(args), options()); }

  // What vek leaves: in the temporary folder anything but the control's
  // deployment, beside the outputs a hidden temporary of a write.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) {
      if (e.path().filename() != "VekSoftware") names.push_back(e.path().filename());
    }
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      if (e.path().filename().string().find(".vek-") != std::string::npos) names.push_back(e.path().filename());
    }
    return names;
  }

  // True once vek has a private folder with a file in it (its converted
  // input, say).
  bool privateFileExists() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp_, ec)) {
      if (e.path().filename().string().rfind("vek-", 0) != 0) continue;
      if (!fs::is_empty(e.path(), ec)) return true;
    }
    return false;
  }

  std::optional<std::string> v2Title(const std::string& name) {
    ProcessResult show = vek({"tag", "show", name, "--json"});
    if (show.exitCode != 0) return std::nullopt;
    auto json = nlohmann::json::parse(show.out, nullptr, false);
    if (json.is_discarded() || json["id3v2"].is_null()) return std::nullopt;
    return json["id3v2"]["Title"].get<std::string>();
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

// Decodes to `seconds` of audio, to within a frame.
void expectWhole(const std::string& path, double seconds) {
  Mp3Probe p = probeMp3(path);
  ASSERT_TRUE(p.decoded) << p.error;
  ASSERT_GT(p.sampleRate, 0);
  EXPECT_NEAR(static_cast<double>(contentSamples(p)) / p.sampleRate, seconds,
              static_cast<double>(samplesPerFrame(p.mpegVersion)) / p.sampleRate);
}

// How a case finds its phase.
enum class Reach {
  Progress,          // the first progress line: the encode runs
  PrivateFile,       // a file in vek's private folder: the conversion runs
  WorkersStarted,    // the split's first worker exists, maybe still starting
  WorkersEnded,      // the split's workers came and are gone: join, Info frame, tags
  StdoutBytes,       // the MP3's first bytes on stdout: the copy runs (and waits)
  HandlerInstalled,  // vek's handler of the signal: the command has begun
};

enum class Input { LongWav, MidWav, Wide24Wav, Mp3 };

struct PhaseCase {
  std::string name;
  Input input;
  std::vector<std::string> args;
  Reach reach;
  bool group = false;  // the signal to vek's whole process group
};

std::ostream& operator<<(std::ostream& os, const PhaseCase& c) { return os << c.name; }

class VekSignals : public VekSignalsBase, public ::testing::TestWithParam<PhaseCase> {
 protected:
  void SetUp() override {
    makeTmp();
    switch (GetParam().input) {
      case Input::LongWav:
        writeLongWav(dir_.file("in.wav"), dir_.file("ten.wav"), 60);  // ten minutes
        break;
      case Input::MidWav: writeLongWav(dir_.file("in.wav"), dir_.file("ten.wav"), 18); break;
      case Input::Wide24Wav:
        ASSERT_EQ(writeTones(dir_.file("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 120.0}), "");
        break;
      case Input::Mp3: {
        writeLongWav(dir_.file("in.wav"), dir_.file("ten.wav"), 18);
        ProcessResult made = vek({"encode", "--quiet", "in.wav", "in.mp3"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        break;
      }
    }
  }

  // Starts the case, waits for its phase and sends `sig` while vek is in it;
  // `reached` says whether the phase was seen (a short phase, such as the
  // workers' start, can be over before a busy machine lets the test look).
  ProcessResult runTo(int sig, bool& reached) {
    const PhaseCase& c = GetParam();
    ChildProcess child(argv(c.args), options(c.group));
    const pid_t pid = child.pid();
    reached = false;
    switch (c.reach) {
      case Reach::Progress: reached = child.waitForStderr(" 10%", kLong); break;
      case Reach::StdoutBytes: reached = child.waitForStdout(1, kLong); break;
      case Reach::PrivateFile: reached = child.stopWhen([&] { return privateFileExists(); }, kLong); break;
      case Reach::WorkersStarted: reached = child.stopWhen([&] { return childCount(pid) > 0; }, kLong); break;
      case Reach::HandlerInstalled: reached = child.stopWhen([&] { return catches(pid, sig); }, kLong); break;
      case Reach::WorkersEnded: {
        // No need to stop vek to look: once its workers are gone it waits
        // on standard output, which nothing reads.
        bool started = false;
        reached = pollUntil(
            [&] {
              const size_t n = childCount(pid);
              started = started || n > 0;
              return started && n == 0;
            },
            2 * kLong);
        break;
      }
    }
    if (c.group) {
      child.signalGroup(sig);
    } else {
      child.signal(sig);
    }
    child.resume();
    return child.wait();
  }
};

TEST_P(VekSignals, EachStopSignalCancelsCleanly) {
  for (int sig : kStopSignals) {
    SCOPED_TRACE(strsignal(sig));
    std::error_code ec;
    ProcessResult r;
    bool reached = false;
    // A run that missed its phase proves nothing: it is run again.
    for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
      fs::remove(dir_.file("out.mp3"), ec);
      r = runTo(sig, reached);
    }
    ASSERT_TRUE(reached) << GetParam().name << ": the phase was not reached in 5 runs";
    EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
    EXPECT_NE(r.err.find("error 112: User abort\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("error 255"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // What was written stays decodable: the partial encode, or the tagged
    // file as it was or with the whole new tag.
    if (fs::exists(dir_.file("out.mp3"))) {
      Mp3Probe p = probeMp3(dir_.file("out.mp3"));
      EXPECT_TRUE(p.decoded) << p.error;
    }
    if (GetParam().input == Input::Mp3) {
      expectWhole(dir_.file("in.mp3"), 180.0);
      std::optional<std::string> title = v2Title("in.mp3");
      EXPECT_TRUE(!title || *title == "Stopped") << title.value_or("");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, VekSignals,
    ::testing::Values(
        PhaseCase{"Conversion", Input::Wide24Wav, {"encode", "in.wav", "out.mp3"}, Reach::PrivateFile},
        PhaseCase{"OneJob", Input::LongWav, {"encode", "-j", "1", "in.wav", "out.mp3"}, Reach::Progress},
        PhaseCase{"Split", Input::LongWav, {"encode", "-j", "4", "in.wav", "out.mp3"}, Reach::Progress},
        PhaseCase{"SplitToTheProcessGroup",
                  Input::LongWav,
                  {"encode", "-j", "4", "in.wav", "out.mp3"},
                  Reach::Progress,
                  true},
        // A worker may be ended before it could set the signal aside.
        PhaseCase{"SplitStartingToTheProcessGroup",
                  Input::MidWav,
                  {"encode", "-j", "4", "in.wav", "out.mp3"},
                  Reach::WorkersStarted,
                  true},
        // Standard output is not read meanwhile: vek cannot end before the
        // signal, whichever of join, Info frame, tags or copy it is in.
        PhaseCase{"AfterTheSegments",
                  Input::MidWav,
                  {"encode", "-j", "4", "--title", "T", "in.wav", "-"},
                  Reach::WorkersEnded},
        PhaseCase{
            "CopyToStdout", Input::MidWav, {"encode", "-j", "1", "--title", "T", "in.wav", "-"}, Reach::StdoutBytes},
        PhaseCase{"TagSet", Input::Mp3, {"tag", "set", "in.mp3", "--title", "Stopped"}, Reach::HandlerInstalled}),
    [](const auto& info) { return info.param.name; });

class VekPipes : public VekSignalsBase, public ::testing::Test {
 protected:
  void SetUp() override {
    makeTmp();
    writeLongWav(dir_.file("in.wav"), dir_.file("ten.wav"), 18);  // three minutes
  }
};

// `nohup vek ...` and a background job of a script: the ignored signal,
// sent to vek and its workers while they encode and again while vek copies
// the MP3 to stdout, changes nothing; the MP3 is whole and tagged.
TEST_F(VekPipes, ASignalThatCameInIgnoredStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    ChildProcess child(argv({"encode", "-j", "4", "--title", "Kept", "in.wav", "-"}), options(true, {sig}));
    const pid_t pid = child.pid();
    ASSERT_TRUE(child.stopWhen([&] { return childCount(pid) > 0; }, kLong));
    child.signalGroup(sig);
    child.resume();
    ASSERT_TRUE(child.waitForStdout(1, 2 * kLong));
    child.signalGroup(sig);
    ProcessResult r = child.wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    writeFile(dir_.file("out.mp3"), r.out);
    expectWhole(dir_.file("out.mp3"), 180.0);
    EXPECT_EQ(v2Title("out.mp3"), "Kept");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// `vek encode ... - | head -c 1`: the reader of standard output goes away,
// before the MP3 is ready or while it is copied. vek stops as SIGPIPE would
// have ended it (exit 141), but as a cancel: its temporaries go.
TEST_F(VekPipes, AClosedStandardOutputCancels) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early ? "during the encode" : "during the copy");
    ChildProcess child(argv({"encode", "-j", "4", "in.wav", "-"}), options());
    if (!early) {
      ASSERT_TRUE(child.waitForStdout(1, 2 * kLong));
    }
    child.closeStdout();
    ProcessResult r = child.wait();
    EXPECT_EQ(r.exitCode, 141) << r.err;
    EXPECT_NE(r.err.find("error 112: User abort\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("standard output was closed"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// `vek encode ... 2>&1 | head -1`: once stderr's reader has gone the
// progress stops, and the job goes on to a whole, tagged file.
TEST_F(VekPipes, AClosedStandardErrorOnlyStopsTheProgress) {
  ChildProcess child(argv({"encode", "-j", "4", "--title", "Kept", "in.wav", "out.mp3"}), options());
  ASSERT_TRUE(child.waitForStderr(" 10%", kLong));
  child.closeStderr();
  ProcessResult r = child.wait();
  EXPECT_EQ(r.exitCode, 0);
  expectWhole(dir_.file("out.mp3"), 180.0);
  EXPECT_EQ(v2Title("out.mp3"), "Kept");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A private X server for one test, on the display it chose.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') display_ += c;
    close(fds[0]);
    if (!display_.empty()) display_ = ":" + display_;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// True once a window with the About box's caption is shown on `display`.
bool aboutBoxShown(const std::string& display) {
  const std::string command =
      "DISPLAY=" + display + " xdotool search --onlyvisible --name '^Vek MP3 Encoder OCX' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class VekAbout : public VekSignalsBase, public ::testing::Test {
 protected:
  void SetUp() override { makeTmp(); }
};

// The About box waits for a click; a signal closes it, as its button does,
// and the run ends as every stopped command does.
TEST_F(VekAbout, AStopSignalClosesTheAboutBox) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GTK cannot run under ThreadSanitizer";
#endif
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ProcessOptions o = options();
  o.env = {{"TMPDIR", tmp_},
           {"DISPLAY", x.display()},
           {"WAYLAND_DISPLAY", std::nullopt},
           {"GDK_BACKEND", "x11"},
           {"NO_AT_BRIDGE", "1"},
           {"VEK_DRIVE_Z", std::nullopt},
           {"LSAN_OPTIONS", std::string("suppressions=") + VEK_GTK_LSAN_SUPPRESSIONS + ":print_suppressions=0"}};
  ChildProcess child(argv({"about"}), o);
  bool shown = false;
  for (int i = 0; i < 600 && !shown && child.running(); ++i) {
    shown = aboutBoxShown(x.display());
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(shown) << "the About box did not show";
  child.signal(SIGTERM);
  ProcessResult r = child.wait();
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
  EXPECT_NE(r.err.find("error 112: User abort\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vek::test
