// interface1 where POSIX shows it: every result code of a job (with mode
// bits, symbolic links and /dev/full among the causes), unloading during a
// job (/proc/self/maps), the ELF export tables, and a file-size limit
// (fork, setrlimit, SIGXFSZ). Linux only.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <csignal>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "tests/engine/engine_harness.h"
#include "tests/engine/interface1_support.h"
#include "tests/support/elf_symbols.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/wav_fixture.h"

using namespace vek::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One row of the table: a cause and the code the job must end with. The defaults describe a job
// that succeeds, with a stereo tone of 11025 / 44100 = 0.25 s, so a row names just what differs.
// `left` is the state of out.mp3 afterwards even when the row sends its output elsewhere, which is
// why the 259-character path ends with 0 and still expects Absent.
struct CodeCase {
  const char* what;
  int32_t code;
  std::string encoder = vek::test::kEncoderLibrary;
  // A plain function pointer, so a row's lambda cannot capture and gets what it needs from the
  // Deployment. It runs once the folder and encoder are in place and before the engine is loaded.
  void (*setUp)(const Deployment&) = [](const Deployment& d) {
    vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
  };
  std::string (*input)(const Deployment&) = inWav;
  std::string (*output)(const Deployment&) = outMp3;
  std::vector<std::pair<const char*, int32_t>> settings = {};
  Output left = Output::Absent;
};

}  // namespace

TEST(Interface1, EveryJobResultCode) {
  const CodeCase cases[] = {
      {.what = "success", .code = 0, .left = Output::Written},
      {.what = "no encoder library", .code = 101, .encoder = ""},
      {.what = "encoder library without beWriteVBRHeader",
       .code = 101,
       .encoder = vek::test::kFakeEncoderNoVbrHeaderEntry},
      {.what = "deployment folder writable by others",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             // A row's setUp replaces the default one, so it has to write the input itself. With a
             // good input and encoder, the folder's mode is the one thing left to cause the 101.
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.deployFolder().c_str(), 0777);
           }},
      {.what = "encoder file writable by group",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             // Mode 0660 still lets the owner read the file, so the refusal comes from the group's
             // write bit and not from a failed open.
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.encoderFile().c_str(), 0660);
           }},
      {.what = "encoder file a symlink to a private copy",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // The rename frees the encoder's name for the link. The target keeps its contents and
             // mode, so the link itself is what gets refused.
             fs::rename(d.encoderFile(), d.file("real.dll"));
             fs::create_symlink(d.file("real.dll"), d.encoderFile());
           }},
      {.what = "folder above the deployment folder writable by others",
       .code = 101,
       .setUp =
           [](const Deployment& d) {
             // The deployment folder keeps its own mode 0700 here; the mode of its parent alone
             // must be enough for a 101.
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             ::chmod(d.dir().path().c_str(), 0777);
           }},
      {.what = "the encoder is bound before the input is checked",
       .code = 101,
       .encoder = "",
       .setUp = [](const Deployment& d) { vek::test::writeFile(d.file("in.wav"), "not a wav file"); }},
      {.what = "8-bit WAV",
       .code = 102,
       .setUp =
           [](const Deployment& d) {
             vek::test::WavLayout layout;
             layout.bitsPerSample = 8;
             vek::test::writeWav(d.file("in.wav"), layout, vek::test::toneSamples(2, 44100, 100));
           }},
      {.what = "missing input", .code = 102, .setUp = [](const Deployment&) {}},
      {.what = "input path of 300 bytes",
       .code = 103,
       .input = [](const Deployment& d) { return pathOfLength(d, "", 300); }},
      {.what = "output names a folder",
       .code = 104,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // outputState counts only regular files, so this folder reads as Absent, the default
             // for `left`.
             fs::create_directory(d.file("out.mp3"));
           }},
      {.what = "encoder refuses the stream",
       .code = 105,
       .encoder = vek::test::kFakeEncoderRefusingInit,
       .left = Output::Empty},
      {.what = "encoder fails a chunk",
       .code = 106,
       .encoder = vek::test::kFakeEncoderFailingChunk,
       .left = Output::Written},
      {.what = "encoder fails the flush",
       .code = 106,
       .encoder = vek::test::kFakeEncoderFailingFlush,
       .left = Output::Written},
      {.what = "output device full",
       .code = 107,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // /dev/full can be opened but fails each write with ENOSPC, so the job gets past
             // opening its output (104) and ends on writing (107).
             fs::create_symlink("/dev/full", d.file("out.mp3"));
           },
       .left = Output::Unchecked},
      {.what = "bit rate 144 leaves an existing output",
       .code = 108,
       .setUp =
           [](const Deployment& d) {
             vek::test::writeToneWav(d.file("in.wav"), 2, 44100, 11025);
             // Written means a regular file that is not empty, so this row shows that the refused
             // job neither removed nor truncated the old file.
             vek::test::writeFile(d.file("out.mp3"), "old contents");
           },
       .settings = {{"bitrate", 144}},
       .left = Output::Written},
      {.what = "bit rate 0", .code = 108, .settings = {{"bitrate", 0}}},
      {.what = "quality 3", .code = 109, .settings = {{"quality", 3}}},
      {.what = "quality -1", .code = 109, .settings = {{"quality", -1}}},
      {.what = "output path ends with a backslash",
       .code = 110,
       .output = [](const Deployment& d) { return d.windows("sub") + "\\"; }},
      {.what = "relative output path",
       .code = 111,
       .output = [](const Deployment&) { return std::string("music\\song.mp3"); }},
      {.what = "output path of forward slashes",
       .code = 111,
       .output = [](const Deployment& d) { return "Z:" + d.file("out.mp3"); }},
      {.what = "output path of 260 characters",
       .code = 111,
       .output = [](const Deployment& d) { return pathOfLength(d, "long\\", 260); }},
      {.what = "output path of 259 characters",
       .code = 0,
       .output = [](const Deployment& d) { return pathOfLength(d, "long\\", 259); }},
      {.what = "output path of 300 bytes",
       .code = 111,
       .output = [](const Deployment& d) { return pathOfLength(d, "", 300); }},
      {.what = "stereo mode 7 with a one-channel file",
       .code = 120,
       .setUp = [](const Deployment& d) { vek::test::writeToneWav(d.file("in.wav"), 1, 44100, 11025); },
       .settings = {{"stereomode", 7}}},
      {.what = "stereo mode -1", .code = 120, .settings = {{"stereomode", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new deployment and a newly loaded engine for each row keep settings and a bound encoder
    // from reaching the next one. The deployment is declared first, so the engine is unloaded
    // before the folder is torn down.
    Deployment deployment(c.encoder);
    c.setUp(deployment);
    EngineLibrary engine(deployment.dir());
    // A setting command returns 0 even for a value such as bit rate 144; the refusal shows up as
    // the result of the job.
    for (const auto& [command, value] : c.settings) EXPECT_EQ(engine(command, value), 0);
    const std::string output = c.output(deployment);
    EXPECT_EQ(engine.encode(c.input(deployment), output), c.code);
    EXPECT_EQ(engine("intreturn"), c.code);  // reading it does not reset it
    EXPECT_EQ(engine("intreturn"), c.code);
    if (c.left != Output::Unchecked) {
      EXPECT_EQ(outputState(deployment.file("out.mp3")), c.left);
    }
  }
}

TEST(Interface1, UnloadingDuringAJobStopsItsWorkerFirst) {
  Deployment deployment;
  // A minute of sound, so that the job is still far from its end when the library is unloaded.
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 60 * 44100);
  EngineLibrary engine(deployment.dir());
  ASSERT_EQ(engine.passFiles(deployment.windows("in.wav"), deployment.windows("out.mp3")), 0);
  // At 1 percent the worker is inside its encoding loop and has a file open, which is the moment
  // the unload has to cope with.
  waitForProgress(engine, 1);
  engine.unload();  // no "cancel": a worker still running would crash the process
  const auto mapped = vek::test::readFile("/proc/self/maps");
  // Each mapping of a loaded file lists its path, and the private copy's path belongs to this
  // engine alone, so finding it would mean the unload left the code in place.
  const std::string maps(mapped.begin(), mapped.end());
  EXPECT_EQ(maps.find(engine.path()), std::string::npos) << "the library is still mapped";
  // Taken after the unload and compared 100 ms later: a worker that was still writing would make
  // the file grow.
  const auto size = fs::file_size(deployment.file("out.mp3"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fs::file_size(deployment.file("out.mp3")), size);
  EXPECT_TRUE(vek::test::probeMp3(deployment.file("out.mp3")).decoded);
}

// The sets are compared for equality, so an extra exported symbol fails the test just as a missing
// one does.
TEST(Exports, EngineExportsOnlyInterface1AndEncoderOnlyItsSixEntryPoints) {
  EXPECT_EQ(vek::test::exportedSymbols(vek::test::kEngineLibrary), std::set<std::string>{"interface1"});
  EXPECT_EQ(vek::test::exportedSymbols(vek::test::kEncoderLibrary),
            (std::set<std::string>{"beInitStream", "beEncodeChunk", "beDeinitStream", "beCloseStream",
                                   "beWriteVBRHeader", "beWriteInfoTag"}));
}

// A job that writes past the process's file-size limit ends with 107 and the
// host lives on, although the host leaves SIGXFSZ at its default: the worker
// blocks the signal for itself. Run in a child, which the limit confines.
TEST(Interface1, AFileSizeLimitEndsTheJobWith107AndSparesTheHost) {
  Deployment deployment;
  // Written before the fork, so the limit does not touch it. The ten seconds must encode to more
  // than 65,536 bytes for the limit to bite, which takes an average above about 52 kbit/s (65,536
  // * 8 / 10).
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 44100 * 10);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A child inherits ignored signals. If the parent ignored SIGXFSZ, the test would pass without
    // the worker blocking anything.
    std::signal(SIGXFSZ, SIG_DFL);
    int32_t code = 0;
    {
      EngineLibrary engine(deployment.dir());  // copied and loaded before the limit
      const rlimit limit{64 * 1024, 64 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      code = engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3"));
    }  // unloaded: the worker joined
    // _exit runs no destructors, so the child's copy of `deployment` does not delete the folder
    // the parent still inspects. Expectations that fail in the child do not reach the parent
    // either; the exit status is the only report, and an engine that did not load gives -1 and so
    // 4.
    _exit(code == 107 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked before the exit status, which has a meaning only for a child that ended normally. An
  // unblocked SIGXFSZ would show up here.
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit could be set; 4: another result than 107";
  // A write that crosses the limit is cut short at it, and the next one fails with EFBIG, so the
  // file ends at exactly 65,536 bytes.
  EXPECT_EQ(fs::file_size(deployment.file("out.mp3")), 64u * 1024u);
}
