// `vek encode` on several cores: the installed vek cuts a file into
// segments, and what it joins must be the single job's MP3 byte for byte,
// with and without the Info frame; the Info frame gives a gapless decoder
// exactly the input's samples; a cancel or a failure leaves no segment file.
//
// The files are a few seconds long, with shares of a fraction of a second
// (vek's test option --min-segment-seconds), long enough that the later
// segments start after a full warm-up. The table's cases run several at
// once, each in its own folders.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "cli/mp3/info_frame.h"
#include "cli/mp3/mp3_frames.h"
#include "cli/split/segment_plan.h"
#include "tests/cli/run_process.h"
#include "tests/cli/terminal_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

const std::string kVek = VEK_INSTALLED_PROGRAM;

enum class Signal { QuietGaps, Transients, FullScaleNoise };

struct Format {
  uint32_t rate;
  int channels;
};

// Seconds of audio for a case: four of shares, after the longest warm-up.
double caseSeconds(uint32_t rate) {
  const cli::StreamShape shape = cli::predictShape(rate, 128, false);
  return 4.0 + static_cast<double>(shape.warmUpFrames() * shape.frameSamples) / rate;
}

// Interleaved samples of the signal kinds that stress a seam.
std::vector<int16_t> makeSignal(Signal kind, Format f, size_t frames, const std::vector<uint64_t>& seams) {
  std::vector<int16_t> s(frames * static_cast<size_t>(f.channels), 0);
  std::mt19937 random(frames + f.rate);
  auto at = [&](size_t frame, int ch) -> int16_t& { return s[frame * f.channels + static_cast<size_t>(ch)]; };
  switch (kind) {
    case Signal::QuietGaps: {
      // Tones broken by digital silence and a very quiet stretch: the
      // encoder's threshold adjustment falls slowly across them.
      auto tone = toneSamples(f.channels, f.rate, frames);
      for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        const double gain = t < 0.2 ? 1.0 : t < 0.45 ? 0.0 : t < 0.6 ? 0.002 : t < 0.8 ? 0.0 : 0.7;
        for (int c = 0; c < f.channels; ++c) {
          at(i, c) = static_cast<int16_t>(tone[i * f.channels + static_cast<size_t>(c)] * gain);
        }
      }
      break;
    }
    case Signal::Transients: {
      // Faint noise with full-scale clicks right at each seam and just
      // before it.
      std::uniform_int_distribution<int> faint(-60, 60);
      for (auto& v : s) v = static_cast<int16_t>(faint(random));
      for (uint64_t seam : seams) {
        for (int64_t d : {-700, -3, 0, 1}) {
          const int64_t i = static_cast<int64_t>(seam) + d;
          if (i < 0 || i >= static_cast<int64_t>(frames)) continue;
          for (int c = 0; c < f.channels; ++c) at(static_cast<size_t>(i), c) = d == 0 ? 32767 : -32768;
        }
      }
      break;
    }
    case Signal::FullScaleNoise: {
      std::uniform_int_distribution<int> full(-32768, 32767);
      for (auto& v : s) v = static_cast<int16_t>(full(random));
      break;
    }
  }
  return s;
}

struct IdentityCase {
  Format format;
  std::vector<std::string> options;
  unsigned jobs;
  Signal signal;
  bool shortFile = false;  // shorter than two shares: one job
};

std::string describe(const IdentityCase& c) {
  std::string d = std::to_string(c.format.rate) + " Hz " + std::to_string(c.format.channels) + " ch";
  for (const auto& o : c.options) d += " " + o;
  d += " -j " + std::to_string(c.jobs) + " signal " + std::to_string(static_cast<int>(c.signal));
  if (c.shortFile) d += " short";
  return d;
}

// The table: every rate and channel count with CBR at 32, 128 and 320
// kbit/s (the encoder lowers 320 to 160 below 32 kHz, and resamples some low
// rates) and VBR; the four modes in turn for two channels; 2, 3, 7 and 15
// segments and the three signals in turn; and short files.
std::vector<IdentityCase> identityCases() {
  const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
  const char* modes[] = {"stereo", "joint", "dual", "mono"};
  const unsigned jobs[] = {2, 3, 7, 15};
  std::vector<std::vector<std::string>> rateOptions = {
      {"-b", "32"}, {"-b", "128"}, {"-b", "320"}, {"--vbr", "-b", "32", "-B", "320"}};
  std::vector<IdentityCase> cases;
  size_t n = 0;
  for (uint32_t rate : rates) {
    for (int channels : {1, 2}) {
      for (const auto& o : rateOptions) {
        IdentityCase c{{rate, channels}, o, jobs[n % 4], static_cast<Signal>(n % 3)};
        if (channels == 2) {
          c.options.push_back("-m");
          c.options.push_back(modes[(n / 2) % 4]);
        }
        cases.push_back(c);
        ++n;
      }
    }
  }
  cases.push_back({{44100, 2}, {"-b", "128"}, 15, Signal::FullScaleNoise, true});
  cases.push_back({{44100, 2}, {"--vbr", "-b", "96", "-B", "256"}, 4, Signal::QuietGaps, true});
  cases.push_back({{8000, 1}, {"-b", "128"}, 3, Signal::Transients, true});
  return cases;
}

struct CaseResult {
  std::string failure;  // empty when the case passed
  size_t joined = 0;    // segments vek joined
  size_t planned = 0;   // segments of the plan: the jobs and the closing one
  std::string why;      // vek's word on it
};

std::string runVek(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd,
                   size_t* joined = nullptr, std::string* why = nullptr) {
  std::vector<std::string> argv = {kVek};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = runProcess(argv, isolatedVek(cwd, tmp));
  if (r.exitCode != 0) return "exit " + std::to_string(r.exitCode) + ": " + r.err;
  if (joined) {
    auto at = r.err.find("segments joined: ");
    *joined = at == std::string::npos ? 0 : std::stoul(r.err.substr(at + 17));
    if (why) *why = at == std::string::npos ? "" : r.err.substr(at + 17);
  }
  return {};
}

std::vector<std::string> leftovers(const std::string& tmp) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tmp, ec)) {
    const std::string name = entry.path().filename();
    if (name != "VekSoftware") names.push_back(name);
  }
  return names;
}

CaseResult runIdentityCase(const IdentityCase& c) {
  TempDir dir;
  const std::string tmp = dir.file("tmp");
  mkdir(tmp.c_str(), 0700);
  const double seconds = c.shortFile ? 1.5 : caseSeconds(c.format.rate);
  const size_t frames = static_cast<size_t>(seconds * c.format.rate);
  // Shares a little shorter than an even cut, so that the file gives `jobs` of them.
  const double share = c.shortFile ? 1.0 : seconds / c.jobs * 0.98;
  bool vbr = std::find(c.options.begin(), c.options.end(), "--vbr") != c.options.end();
  const cli::StreamShape shape = cli::predictShape(c.format.rate, std::stoi(c.options[vbr ? 2 : 1]), vbr);
  std::vector<uint64_t> seams;
  const auto plan = cli::planSegments(frames, shape, c.jobs, static_cast<uint64_t>(share * c.format.rate));
  for (const auto& s : plan) seams.push_back(s.shareBegin * shape.frameSamples);
  WavLayout layout;
  layout.channels = static_cast<int16_t>(c.format.channels);
  layout.sampleRate = c.format.rate;
  const auto samples = makeSignal(c.signal, c.format, frames, seams);
  writeWav(dir.file("in.wav"), layout, samples);

  CaseResult result;
  result.planned = plan.size();
  const std::string minShare = std::to_string(share);
  for (bool info : {true, false}) {
    auto args = [&](const std::string& output, const std::vector<std::string>& extra) {
      std::vector<std::string> a = {"encode", "in.wav", output, "--quiet"};
      a.insert(a.end(), c.options.begin(), c.options.end());
      if (!info) a.push_back("--no-info-frame");
      a.insert(a.end(), extra.begin(), extra.end());
      return a;
    };
    const auto single = args("single.mp3", {"-j", "1"});
    const auto split =
        args("split.mp3", {"-j", std::to_string(c.jobs), "--min-segment-seconds", minShare, "--show-segments"});
    std::string failure = runVek(single, tmp, dir.path());
    if (failure.empty()) failure = runVek(split, tmp, dir.path(), &result.joined, &result.why);
    if (!failure.empty()) {
      result.failure = describe(c) + ": " + failure;
      return result;
    }
    if (readFile(dir.file("single.mp3")) != readFile(dir.file("split.mp3"))) {
      result.failure = describe(c) + (info ? " (Info frame)" : " (no Info frame)") +
                       ": the joined output differs from the single job's (" + std::to_string(result.joined) +
                       " segments)";
      return result;
    }
    if (!leftovers(tmp).empty()) {
      result.failure = describe(c) + ": left in the temporary folder: " + leftovers(tmp)[0];
      return result;
    }
  }
  return result;
}

TEST(SplitEncode, JoinedOutputIsTheSingleJobsByteForByte) {
  const auto cases = identityCases();
  std::vector<CaseResult> results(cases.size());
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency() / 3);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < cases.size();) results[i] = runIdentityCase(cases[i]);
    });
  }
  for (auto& t : pool) t.join();

  size_t split = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i].failure, "");
    const bool lowRate = cases[i].options[0] == "-b" && cases[i].options[1] == "32";
    if (cases[i].shortFile) {
      EXPECT_EQ(results[i].joined, 1u) << describe(cases[i]);
    } else if (!lowRate) {
      // 128 and 320 kbit/s and VBR keep the input's rate: these must really
      // split (at 32 kbit/s libmp3lame resamples most rates: one job then).
      EXPECT_EQ(results[i].planned, cases[i].jobs + 1) << describe(cases[i]);
      EXPECT_EQ(results[i].joined, results[i].planned) << describe(cases[i]) << ": " << results[i].why;
    }
    if (results[i].joined > 1) ++split;
  }
  std::cout << split << " of " << cases.size() << " cases were joined from segments\n";
}

// Decodes with libmpg123, gapless on: the samples it gives per channel.
int64_t gaplessSamples(const std::string& path) {
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) return -1;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
  int64_t samples = -1;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(mh, &rate, &channels, &encoding);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    samples = 0;
    for (;;) {
      off_t number = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int r = mpg123_decode_frame(mh, &number, &audio, &bytes);
      if (r == MPG123_DONE) break;
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) {
        samples = -1;
        break;
      }
      samples += static_cast<int64_t>(bytes / (2 * static_cast<size_t>(channels)));
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return samples;
}

class SplitEncodeFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }
  ProcessResult vek(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, options());
  }
  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }
  void toneWav(const std::string& name, Format f, size_t frames) {
    WavLayout layout;
    layout.channels = static_cast<int16_t>(f.channels);
    layout.sampleRate = f.rate;
    writeWav(dir_.file(name), layout, toneSamples(f.channels, f.rate, frames));
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(SplitEncodeFiles, InfoFramedOutputsDecodeGaplessToTheInputsSampleCount) {
  struct Case {
    Format format;
    size_t frames;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {{44100, 2}, 44100 * 7 + 123, {"-b", "128"}},
      {{44100, 2}, 44100 * 7 + 5, {"--vbr", "-b", "96", "-B", "256"}},
      {{48000, 1}, 48000 * 6 + 1151, {"-b", "320"}},
      {{22050, 2}, 22050 * 9 + 17, {"-b", "64"}},
      {{8000, 1}, 8000 * 3 + 1, {"--vbr", "-b", "32", "-B", "128"}},
  };
  for (const Case& c : cases) {
    toneWav("in.wav", c.format, c.frames);
    for (const std::string jobs : {"1", "4"}) {
      std::vector<std::string> args = {
          "encode", "in.wav", "out.mp3", "--quiet", "-j", jobs, "--min-segment-seconds", "0.5", "--show-segments"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ProcessResult r = vek(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // Four segments and the closing one.
      EXPECT_EQ(r.err, std::string("segments joined: ") + (jobs == "1" ? "1" : "5") + " \n");
      Bytes mp3 = readFile(dir_.file("out.mp3"));
      EXPECT_FALSE(infoFrameTag(mp3).empty()) << c.frames;
      EXPECT_EQ(gaplessSamples(dir_.file("out.mp3")), static_cast<int64_t>(c.frames))
          << c.format.rate << " Hz, -j " << jobs;
    }
    // A batch output carries it too; without it a decoder keeps the delay.
    ProcessResult batch = vek({"batch", "--quiet", "-o", "batch", "in.wav"});
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    std::vector<std::string> bare = {"encode", "in.wav", "bare.mp3", "--quiet", "--no-info-frame"};
    bare.insert(bare.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(vek(bare).exitCode, 0);
    const bool vbr = c.options[0] == "--vbr";
    EXPECT_EQ(gaplessSamples(dir_.file("batch/in.mp3")), static_cast<int64_t>(c.frames)) << c.format.rate;
    if (!vbr) {
      EXPECT_GT(gaplessSamples(dir_.file("bare.mp3")), static_cast<int64_t>(c.frames));
    }
  }
}

// The frame vek rebuilds for a joined VBR stream is, for one job's own
// stream, exactly the frame libmp3lame wrote: seek table, CRCs and all.
TEST_F(SplitEncodeFiles, RebuiltVbrFrameOfOneStreamIsLibmp3lamesOwn) {
  toneWav("in.wav", {44100, 2}, 44100 * 30);
  ASSERT_EQ(vek({"encode", "in.wav", "v.mp3", "--quiet", "-j", "1", "--vbr", "-b", "32", "-B", "320"}).exitCode, 0);
  Bytes mp3 = readFile(dir_.file("v.mp3"));
  auto first = cli::parseFrameHeader(mp3);
  ASSERT_TRUE(first);
  std::span<const uint8_t> info(mp3.data(), first->size);
  ASSERT_EQ(cli::infoTagName(info), "Xing");
  cli::StreamTally tally;
  for (size_t at = first->size; at < mp3.size();) {
    auto h = cli::parseFrameHeader(std::span<const uint8_t>(mp3).subspan(at));
    ASSERT_TRUE(h) << at;
    tally.add(std::span<const uint8_t>(mp3).subspan(at, h->size), h->bitrateKbps);
    at += h->size;
  }
  auto gap = cli::readDelayPadding(info);
  ASSERT_TRUE(gap);
  auto rebuilt = cli::rebuildInfoFrame(info, tally, gap->padding);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(Bytes(rebuilt->begin(), rebuilt->end()), Bytes(info.begin(), info.end()));
}

// A ten-minute-class file, cancelled once the progress shows: the output is
// a decodable stream of the frames done from the start, and no segment file
// is left.
TEST_F(SplitEncodeFiles, CancelLeavesADecodableStreamAndNoTemporary) {
  // Long enough that a segment takes well over a progress tick to encode:
  // the cancel must land while they run.
  toneWav("long.wav", {44100, 2}, 44100 * 600);
  for (const std::string kind : {"cbr", "vbr"}) {
    std::vector<std::string> argv = {kVek, "encode", "long.wav", "long.mp3", "-j", "4"};
    if (kind == "vbr") argv.insert(argv.end(), {"--vbr", "-b", "96"});
    ChildProcess child(argv, options());
    ASSERT_TRUE(child.waitForStderr(" 10%", 60000)) << kind;
    child.signal(SIGINT);
    ProcessResult r = child.wait();
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << kind;
    EXPECT_NE(r.err.find("error 112: User abort\n"), std::string::npos) << r.err;
    Mp3Probe p = probeMp3(dir_.file("long.mp3"));
    ASSERT_TRUE(p.decoded) << p.error;
    EXPECT_GT(p.seconds(), 1.0) << kind;
    EXPECT_LT(p.seconds(), 600.0) << kind;
    // An audio frame right at the start: no room left for an Info frame,
    // and none, as a cancelled single job has none (VBR keeps libmp3lame's).
    const Bytes mp3 = readFile(dir_.file("long.mp3"));
    auto first = cli::parseFrameHeader(mp3);
    ASSERT_TRUE(first) << kind;
    const std::span<const uint8_t> frame(mp3.data(), std::min<size_t>(first->size, mp3.size()));
    EXPECT_EQ(cli::infoTagName(frame), kind == "cbr" ? "" : "Xing") << kind;
    EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{}) << kind;
  }
}

// The bytes of every MP3 a split encode has written so far: the segments'
// in vek's temporary folder and the output.
uintmax_t mp3BytesWritten(const std::string& tmp, const std::string& output) {
  uintmax_t total = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(tmp, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".mp3") total += std::filesystem::file_size(it->path(), ec);
  }
  return total + std::filesystem::file_size(output, ec) * !ec;
}

// Space on a terminal holds every segment at once, and the encode resumed
// ends as the whole stream.
TEST_F(SplitEncodeFiles, PauseHoldsEverySegmentAndResumeEndsTheWholeStream) {
  const size_t frames = 44100 * 600;
  toneWav("long.wav", {44100, 2}, frames);
  TerminalProcess vek({kVek, "encode", "long.wav", "long.mp3", "-j", "4", "--show-segments"}, options());
  ASSERT_TRUE(vek.started());
  ASSERT_TRUE(vek.waitFor("(space pauses, q cancels)", 30000)) << vek.seen();
  ASSERT_TRUE(vek.type(" "));
  ASSERT_TRUE(vek.waitFor("paused (space resumes)", 10000)) << vek.seen();
  // A segment's worker may still be bringing up its control: once up, it
  // holds too.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uintmax_t before = mp3BytesWritten(tmp_, dir_.file("long.mp3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(mp3BytesWritten(tmp_, dir_.file("long.mp3")), before);
  EXPECT_EQ(vek.seen().find("100%"), std::string::npos) << vek.seen();
  ASSERT_TRUE(vek.type(" "));
  EXPECT_EQ(vek.wait(), 0) << vek.seen();
  EXPECT_NE(vek.seen().find("segments joined: 5"), std::string::npos) << vek.seen();
  EXPECT_EQ(gaplessSamples(dir_.file("long.mp3")), static_cast<int64_t>(frames));
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
}

// A segment whose encode fails (its output folder cannot be made) fails the
// whole with the control's error, as the single job reports it.
TEST_F(SplitEncodeFiles, FailingSegmentReportsItsErrorAndLeavesNoTemporary) {
  toneWav("in.wav", {44100, 2}, 44100 * 8);
  writeFile(dir_.file("blocker"), Bytes{'x'});
  ProcessResult single = vek({"encode", "in.wav", "blocker/out.mp3", "--quiet", "-j", "1"});
  ProcessResult split =
      vek({"encode", "in.wav", "blocker/out.mp3", "--quiet", "-j", "4", "--min-segment-seconds", "1"});
  EXPECT_EQ(single.exitCode, 1);
  EXPECT_EQ(split.exitCode, 1);
  EXPECT_NE(split.err.find("error 1"), std::string::npos) << split.err;
  EXPECT_EQ(split.err, single.err);
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
}

std::string readText(const std::string& path) {
  const Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The processes that `parent`'s main thread started (vek starts its
// workers there), as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::istringstream list(
      readText("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

// A worker that dies (killed here) fails the whole: vek reports it, stops
// the others, and leaves no segment file and no worker behind.
TEST_F(SplitEncodeFiles, AWorkerThatDiesFailsTheWholeAndLeavesNothing) {
  toneWav("long.wav", {44100, 2}, 44100 * 600);
  ChildProcess child({kVek, "encode", "long.wav", "long.mp3", "-j", "4"}, options());
  ASSERT_TRUE(child.waitForStderr(" 10%", 60000));
  // The four segments' workers (the closing one, started first, may have
  // ended already); the last started, segment 3's, has the most left to do.
  std::vector<pid_t> workers = childrenOf(child.pid());
  ASSERT_GE(workers.size(), 4u);
  kill(*std::max_element(workers.begin(), workers.end()), SIGKILL);
  ProcessResult r = child.wait();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("error 255: a segment's encoder process ended without a result (signal 9)"), std::string::npos)
      << r.err;
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
  for (pid_t w : workers) EXPECT_NE(::kill(w, 0), 0) << "worker " << w << " is still there";
}

// After an upgrade every segment's worker finds the deployed libraries out
// of date at the same moment, and each deletes, writes and renames them
// while the others check and load theirs: every one must end up loading a
// whole copy. (Before this was settled about one run in six failed with
// 5007 or 101.)
TEST_F(SplitEncodeFiles, AllSegmentsRedeployingStaleLibrariesAtOnceStillEncode) {
  toneWav("in.wav", {44100, 2}, 44100 * 20);
  const std::vector<std::string> split = {
      "encode", "in.wav", "out.mp3", "--quiet", "-j", "15", "--min-segment-seconds", "1", "--show-segments"};
  ASSERT_EQ(vek(split).exitCode, 0);  // deploys them
  const std::string folder = tmp_ + "/VekSoftware";
  for (int round = 0; round < 15; ++round) {
    size_t stale = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".dll") continue;
      writeFile(entry.path().string(), Bytes(1000, static_cast<uint8_t>(round)));
      ++stale;
    }
    ASSERT_EQ(stale, 2u);
    ProcessResult r = vek(split);
    EXPECT_EQ(r.exitCode, 0) << "round " << round << ": " << r.err;
    EXPECT_EQ(r.err.rfind("segments joined: ", 0), 0u) << "round " << round << ": " << r.err;
  }
}

// The disk fills (a file-size limit) while the joined stream is written:
// the write error is reported and no segment file stays.
TEST_F(SplitEncodeFiles, FullDiskWhileJoiningReportsAWriteErrorAndLeavesNoTemporary) {
  toneWav("in.wav", {44100, 2}, 44100 * 60);  // 10.6 MB of samples, 2.4 MB at 320 kbit/s
  // The libraries deployed first (their files do not fit under the limit).
  ASSERT_EQ(vek({"encode", "in.wav", "out.mp3", "--quiet", "-b", "320", "-j", "15", "--min-segment-seconds", "1",
                 "--show-segments"})
                .err,
            "segments joined: 16 \n");
  // 1.5 MB: every segment's WAV (60 s / 15 plus its warm-up) and MP3 fit;
  // the whole output does not. SIGXFSZ is ignored, so writes fail instead.
  ProcessResult r =
      runProcess({"/bin/sh", "-c",
                  "ulimit -f 3000 && trap '' XFSZ && exec \"$0\" encode in.wav out.mp3 --quiet -b 320 -j 15 "
                  "--min-segment-seconds 1",
                  kVek},
                 options());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("error 107: "), std::string::npos) << r.err;
  EXPECT_EQ(leftovers(tmp_), std::vector<std::string>{});
}

}  // namespace
}  // namespace vek::test

namespace vek::test {
namespace {

// Files whose samples a segment could not reproduce as the engine reads them
// give the single job's bytes all the same: one with a chunk after the
// samples is first rewritten as a plain WAV by vek's input preparation and
// then split; one whose LIST chunk holds the text "data" (which libsndfile
// does not read) goes to the engine as it is, as one job.
TEST_F(SplitEncodeFiles, FilesWithChunksAroundTheSamplesGiveTheSingleJobsBytes) {
  const auto samples = toneSamples(2, 44100, 44100 * 6);
  WavLayout trailing;
  trailing.chunksAfterData.push_back({"LIST", Bytes(40, 'x')});
  WavLayout inside;
  inside.chunksBeforeData.push_back({"LIST", Bytes{'I', 'N', 'F', 'O', 'd', 'a', 't', 'a', 0, 0, 0, 0}});
  for (const auto& [layout, segments] : {std::pair{trailing, "5"}, std::pair{inside, "5"}}) {
    writeWav(dir_.file("odd.wav"), layout, samples);
    ProcessResult split =
        vek({"encode", "odd.wav", "split.mp3", "--quiet", "-j", "4", "--min-segment-seconds", "1", "--show-segments"});
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(split.err, std::string("segments joined: ") + segments + " \n");
    ASSERT_EQ(vek({"encode", "odd.wav", "single.mp3", "--quiet", "-j", "1"}).exitCode, 0);
    EXPECT_EQ(readFile(dir_.file("split.mp3")), readFile(dir_.file("single.mp3")));
  }
}

}  // namespace
}  // namespace vek::test
