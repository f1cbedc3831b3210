// The encode job run by the engine's code linked in directly, with the
// recording stand-in encoder deployed: the configuration record it builds,
// the calls it makes, the sample words it hands over, and how it ends on
// failures that only the system-call seam can cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>

#include <vek/result_codes.h>
#include "engine/encode_job.h"
#include "engine/engine.h"
#include "platform/byte_io.h"
#include "platform/sys_calls.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/seam_fault.h"
#include "tests/support/wav_fixture.h"

using namespace vek::engine;
using namespace vek;  // the result codes
using vek::encoder::BeConfig;
using vek::test::Deployment;
using vek::test::fakeCalls;
using vek::test::fakeEncoderRecord;

namespace {

// Polls the job's state every millisecond until it is no longer kJobRunning. The one field serves
// as both the running mark and the result, so the value returned is the code the job ended with.
// The wait has no time bound: a job that never leaves kJobRunning hangs the test instead of
// failing it.
int32_t waitFor(Engine& engine) {
  while (engine.jobState.load() == kJobRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return engine.jobState.load();
}

// Two results are kept apart here: passFiles must return 0, meaning that the job was accepted,
// while the value returned is the code the job itself ended with. Settings have to be given before
// this call. Because it returns only after the job's end, the strings behind both c_str() pointers
// outlive the job.
int32_t run(Engine& engine, const std::string& input, const std::string& output) {
  EXPECT_EQ(engine.passFiles(input.c_str(), output.c_str()), 0);
  return waitFor(engine);
}

// Reads four bytes, lowest first, at a byte offset, so the expectations do not depend on the
// layout or byte order of a struct in the test.
uint32_t u32At(const std::vector<uint8_t>& record, size_t offset) {
  vek::platform::ByteReader reader(record);
  reader.seek(offset);
  return reader.u32le();
}

// Chunks of the fake encoder: 1152 words per chunk for one channel, 2304 for two.
int chunksFor(size_t words, int channels) {
  // Both sizes are 1152 sample frames; two channels double the words. The division rounds up, so a
  // partly filled last chunk counts: 20000 words of two channels give 22303 / 2304 = 9 chunks,
  // 2000 words of one channel give 3151 / 1152 = 2, and no words give none.
  const size_t perChunk = channels == 1 ? 1152 : 2304;
  return static_cast<int>((words + perChunk - 1) / perChunk);
}

}  // namespace

TEST(StreamConfig, RecordCarriesTheSettingsAtTheirOffsets) {
  struct Case {
    const char* what;
    int channels;
    uint32_t rate;
    int32_t stereoMode, bitrate, vbr, vbrMax, quality;
    int32_t channelMode;  // expected in the record
  };
  // The channel count wins over the stereo setting: one channel gives 3 whatever was set, and two
  // channels with setting 3 give 4. The maximum of 999 must arrive as it is, and a vbr of 5 must
  // arrive as a plain 1.
  const Case cases[] = {
      {"defaults, two channels", 2, 44100, 1, 128, 0, 320, 0, 1},
      {"stereo, VBR with an unchecked maximum", 2, 48000, 0, 32, 1, 999, 2, 0},
      {"dual channel, low quality", 2, 22050, 2, 320, 0, 0, 1, 2},
      {"mono setting with two channels", 2, 8000, 3, 64, 0, 320, 0, 4},
      {"mono from two channels", 2, 11025, 4, 112, 5, 320, 0, 4},
      {"one channel, stereo setting", 1, 16000, 0, 128, 0, 320, 0, 3},
      {"one channel, mono setting", 1, 12000, 3, 128, 0, 320, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment deployment(vek::test::kFakeEncoder);
    vek::test::writeToneWav(deployment.file("in.wav"), c.channels, c.rate, 100);
    Engine engine;
    engine.command("stereomode", c.stereoMode, 0, 0);
    engine.command("bitrate", c.bitrate, 0, 0);
    engine.command("vbr", c.vbr, 0, 0);
    engine.command("vbrmaxbitrate", c.vbrMax, 0, 0);
    engine.command("quality", c.quality, 0, 0);
    ASSERT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultOk);

    const auto record = fakeEncoderRecord(deployment.encoderFile()).config;
    // An assertion that stops the test, because the fixed offsets read below would run past the
    // end of a shorter record.
    ASSERT_EQ(record.size(), 331u);
    // Any non-zero setting counts as on; the record carries 1 in both places, never the raw
    // number.
    const bool vbr = c.vbr != 0;
    // Twenty-three 32-bit fields at offsets 0 to 88 cover the first 92 bytes. With the two-byte
    // word at 92 and the 237 bytes after it they make up all 331, so no byte of the record goes
    // unchecked.
    const std::pair<size_t, uint32_t> expected[] = {
        {0, 256},
        {4, 1},
        {8, 331},
        {12, c.rate},
        {16, 0},
        {20, static_cast<uint32_t>(c.channelMode)},
        {24, static_cast<uint32_t>(c.bitrate)},
        {28, static_cast<uint32_t>(c.vbrMax)},
        {32, static_cast<uint32_t>(c.quality)},
        {36, 1},
        {40, 0},
        {44, 0},
        {48, 0},
        {52, 0},
        {56, 0},
        {60, 1},
        {64, vbr},
        {68, vbr},
        {72, 0},
        {76, 0},
        {80, 0},
        {84, 1},
        {88, 0},
    };
    for (const auto& [offset, value] : expected) EXPECT_EQ(u32At(record, offset), value) << "offset " << offset;
    EXPECT_EQ(record[92] | (record[93] << 8), 0);  // quality word
    // From offset 94 to the end there are 331 - 94 = 237 bytes, so this count means that every one
    // of them is zero.
    EXPECT_EQ(std::count(record.begin() + 94, record.end(), 0), 237);
    // "Mono" is rewritten as mono from both channels in the setting itself,
    // whatever the file's channel count.
    EXPECT_EQ(engine.settings.stereoMode.load(), c.stereoMode == 3 ? 4 : c.stereoMode);
  }
}

namespace {

// Copies the object's bytes as they lie in memory, the whole of sizeof, so a comparison of two
// results also covers bytes that no named field check would look at.
std::vector<uint8_t> recordBytes(const BeConfig& config) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&config);
  return {bytes, bytes + sizeof config};
}

// Two hex digits make one byte, in memory order. The result always has the size of the record, so
// the text must not describe more bytes than that; a shorter one is filled up with zeros.
std::vector<uint8_t> fromHex(std::string_view hex) {
  std::vector<uint8_t> bytes(sizeof(BeConfig), 0);  // the tail not given is zeros
  // The bound i + 1 keeps substr on whole pairs; a single digit left at the end would be ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes[i / 2] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

}  // namespace

// The record the engine built before libmp3lame's own knobs had settings,
// taken from that build: whoever leaves the new settings alone gets these
// bytes, to the last one.
TEST(StreamConfig, DefaultRecordIsByteForByteTheEarlierOne) {
  const struct {
    const char* what;
    int channels;
    int32_t rate, vbr;
    const char* hex;  // the first 94 bytes; the other 237 are zeros
  } cases[] = {
      {"defaults, 44.1 kHz stereo", 2, 44100, 0,
       "00010000010000004b01000044ac000000000000010000008000000040010000000000000100000000000000000000000000"
       "0000000000000000000001000000000000000000000000000000000000000000000001000000000000000000"},
      {"VBR, 22.05 kHz mono", 1, 22050, 1,
       "00010000010000004b0100002256000000000000030000008000000040010000000000000100000000000000000000000000"
       "0000000000000000000001000000010000000100000000000000000000000000000001000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls fillStreamConfig directly on fresh settings, with no engine, file or encoder. Only vbr
    // is stored, so every other setting shows its default in the record.
    Settings settings;
    settings.vbr.store(c.vbr);
    BeConfig config;
    ASSERT_EQ(fillStreamConfig(settings, c.channels, c.rate, config), kResultOk);
    EXPECT_EQ(recordBytes(config), fromHex(c.hex));
  }
}

// Compares whole records, not single fields: a knob that also touched a byte it does not list
// would fail here.
TEST(StreamConfig, EncoderKnobsLandAtTheirOffsetsAndNowhereElse) {
  // Values lie lowest byte first: 22050 is 0x5622, hence 0x22 then 0x56, and 160000 is 0x027100,
  // whose fourth byte stays 0 and is not listed. The lamequality word holds the value in its low
  // byte and the complement in its high byte: 2 gives 0x02 and 0xFD. That way an explicit 0
  // differs from the default word, which is all zeros.
  const struct {
    const char* command;
    int32_t value;
    std::vector<std::pair<size_t, uint8_t>> changed;  // bytes that differ from the default record
  } cases[] = {
      {"vbrquality", 7, {{72, 7}}},
      {"vbrquality", 9, {{72, 9}}},
      // 160 kbit/s average: ABR, so VBR on with the info frame, at 160000 bit/s.
      {"abrbitrate", 160, {{64, 1}, {68, 1}, {76, 0x00}, {77, 0x71}, {78, 0x02}, {80, 4}}},
      {"lamequality", 0, {{92, 0}, {93, 0xFF}}},
      {"lamequality", 2, {{92, 2}, {93, 0xFD}}},
      {"lamequality", 9, {{92, 9}, {93, 0xF6}}},
      {"outputsamplerate", 22050, {{16, 0x22}, {17, 0x56}}},
      {"outputsamplerate", 8000, {{16, 0x40}, {17, 0x1F}}},
  };
  Settings defaults;
  BeConfig base;
  ASSERT_EQ(fillStreamConfig(defaults, 2, 44100, base), kResultOk);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.value));
    Engine engine;  // through the command table, as a host sets them
    engine.command(c.command, c.value, 0, 0);
    BeConfig config;
    ASSERT_EQ(fillStreamConfig(engine.settings, 2, 44100, config), kResultOk);
    auto expected = recordBytes(base);
    // Starts from the default record and replaces only the listed bytes; the rest must match the
    // default.
    for (const auto& [offset, byte] : c.changed) expected[offset] = byte;
    EXPECT_EQ(recordBytes(config), expected);
  }
}

// The commands' own results are not looked at: the refusal is expected from fillStreamConfig, when
// the record is built. Accepted are 0 to 9 for vbrquality, -1 to 9 for lamequality, and 8 to 320
// or 0 for abrbitrate. The cases sit on both sides of these limits.
TEST(StreamConfig, EncoderKnobsOutOfRangeAreRefusedWithTheirCodes) {
  const struct {
    const char* command;
    int32_t value;
    int32_t result;
  } cases[] = {
      {"vbrquality", -1, kResultInvalidQuality},
      {"vbrquality", 10, kResultInvalidQuality},
      {"vbrquality", 0, kResultOk},
      {"abrbitrate", 7, kResultInvalidBitrate},
      {"abrbitrate", 321, kResultInvalidBitrate},
      {"abrbitrate", -160, kResultInvalidBitrate},
      {"abrbitrate", 8, kResultOk},
      {"abrbitrate", 320, kResultOk},
      {"abrbitrate", 0, kResultOk},
      {"lamequality", -2, kResultInvalidQuality},
      {"lamequality", 10, kResultInvalidQuality},
      {"lamequality", -1, kResultOk},
      {"outputsamplerate", 44099, kResultStreamRefused},
      {"outputsamplerate", -1, kResultStreamRefused},
      {"outputsamplerate", 96000, kResultStreamRefused},
      {"outputsamplerate", 48000, kResultOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.value));
    Engine engine;
    engine.command(c.command, c.value, 0, 0);
    BeConfig config;
    EXPECT_EQ(fillStreamConfig(engine.settings, 2, 44100, config), c.result);
  }
}

// A refused knob ends the job before the output exists, as the older
// settings do: an existing file stays as it was.
TEST(StreamConfig, RefusedKnobLeavesAnExistingOutputAlone) {
  // Three known bytes stand in for an earlier output; a job that opened the file for writing
  // before checking the settings would empty it.
  Deployment deployment(vek::test::kFakeEncoder);
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 100);
  vek::test::writeFile(deployment.file("out.mp3"), vek::test::Bytes{1, 2, 3});
  Engine engine;
  engine.command("vbrquality", 12, 0, 0);
  // The job is still accepted, since run expects 0 from passFiles; the refusal comes as the job's
  // end code.
  EXPECT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultInvalidQuality);
  EXPECT_EQ(vek::test::readFile(deployment.file("out.mp3")), (vek::test::Bytes{1, 2, 3}));
}

TEST(StreamConfig, AcceptsExactlyTheMpeg1Layer3Bitrates) {
  // Sweeps past both ends, so that -1, 0, the neighbours of every listed rate and values above 320
  // are tried too.
  for (int32_t kbps = -1; kbps <= 330; ++kbps) {
    const bool listed = kbps == 32 || kbps == 40 || kbps == 48 || kbps == 56 || kbps == 64 || kbps == 80 ||
                        kbps == 96 || kbps == 112 || kbps == 128 || kbps == 160 || kbps == 192 || kbps == 224 ||
                        kbps == 256 || kbps == 320;
    EXPECT_EQ(isAcceptedBitrate(kbps), listed) << kbps;
  }
}

// Pins the exact sequence of encoder calls for each ending. A good run flushes with deinit, then
// calls info, then close; with VBR there is no close. After a failed chunk deinit is left out but
// the rest still follows, and after a refused init nothing more may be called. The number given to
// fakeCalls includes the failing chunk: the job stops at the second of nine.
TEST(EncodeJob, ReleasesTheStreamExactlyOnceOnEveryEnding) {
  struct Case {
    const char* what;
    const char* encoder;
    int32_t vbr;
    int32_t result;
    std::string calls;
  };
  // 10000 frames of two channels: 20000 words, nine chunks.
  const Case cases[] = {
      {"constant bit rate", vek::test::kFakeEncoder, 0, kResultOk, fakeCalls(9, "deinit info close ")},
      {"variable bit rate", vek::test::kFakeEncoder, 1, kResultOk, fakeCalls(9, "deinit info ")},
      {"refused stream, handle not obtained", vek::test::kFakeEncoderRefusingInit, 0, kResultStreamRefused, "init "},
      {"chunk fails: no flush", vek::test::kFakeEncoderFailingChunk, 0, kResultEncoderFailed,
       fakeCalls(2, "info close ")},
      {"chunk fails with VBR", vek::test::kFakeEncoderFailingChunk, 1, kResultEncoderFailed, fakeCalls(2, "info ")},
      {"flush fails", vek::test::kFakeEncoderFailingFlush, 0, kResultEncoderFailed, fakeCalls(9, "deinit info close ")},
      {"more bytes claimed than the buffer holds", vek::test::kFakeEncoderOverreporting, 0, kResultEncoderFailed,
       fakeCalls(1, "info close ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment deployment(c.encoder);
    vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 10000);
    Engine engine;
    engine.command("vbr", c.vbr, 0, 0);
    EXPECT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), c.result);
    // Read only after run has seen the job end, when the sequence is complete.
    EXPECT_EQ(fakeEncoderRecord(deployment.encoderFile()).calls, c.calls);
  }
}

// Each case pairs a file with the byte range of it that must reach the encoder, to the exact word.
TEST(EncodeJob, HandsOverTheWordsOfTheDataChunk) {
  using vek::test::Bytes;
  const auto samples = vek::test::toneSamples(2, 44100, 3000);
  const Bytes canonical = vek::test::makeWav({}, samples);
  vek::test::WavLayout trailing;
  trailing.chunksAfterData = {{"LIST", vek::test::bytesOf("INFOISFT")}};
  const Bytes withTrailingChunk = vek::test::makeWav(trailing, samples);
  Bytes oddLength = canonical;
  oddLength.push_back(0x7F);
  // 90 bytes leave 46 after the 44-byte header: 23 words, an odd number for two channels. The half
  // frame at the end is still handed over.
  const Bytes shortFile(canonical.begin(), canonical.begin() + 90);
  // Only the header is left, and its data size still announces the samples that were cut off.
  const Bytes noSamples(canonical.begin(), canonical.begin() + 44);

  struct Case {
    const char* what;
    Bytes file;
    size_t from;  // the first byte handed over
    size_t to;    // one past the last
  };
  // The ranges are half-open: from is included, to is not. Equal values mean that no words are
  // expected.
  const Case cases[] = {
      {"canonical", canonical, 44, canonical.size()},
      {"a chunk after the data is not read", withTrailingChunk, 44, 44 + samples.size() * 2},
      {"a trailing odd byte is never read", oddLength, 44, oddLength.size() - 1},
      {"a file cut inside the data chunk is read to its end", shortFile, 44, shortFile.size()},
      {"no sample bytes", noSamples, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment deployment(vek::test::kFakeEncoder);
    vek::test::writeFile(deployment.file("in.wav"), c.file);
    Engine engine;
    ASSERT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultOk);
    const auto record = fakeEncoderRecord(deployment.encoderFile());
    const auto expected = vek::test::wordsOf(std::span(c.file).subspan(c.from, c.to - c.from));
    EXPECT_EQ(record.words, expected);
    const int chunks = chunksFor(expected.size(), 2);
    // With no samples there are no chunk calls, yet the stream is still flushed and closed, and
    // the flush's 8 bytes are the whole output.
    EXPECT_EQ(record.calls, fakeCalls(chunks, "deinit info close "));
    // 8 bytes for every chunk and for the flush, nothing else.
    EXPECT_EQ(vek::test::readFile(deployment.file("out.mp3")).size(), 8u * (chunks + 1));
    if (chunks == 0) {
      EXPECT_EQ(engine.progress.load(), 0);
    }
  }
}

TEST(EncodeJob, OverwritesAnExistingOutputFile) {
  Deployment deployment(vek::test::kFakeEncoder);
  vek::test::writeToneWav(deployment.file("in.wav"), 1, 44100, 2000);
  vek::test::writeFile(deployment.file("out.mp3"), vek::test::Bytes(100000, 'x'));
  Engine engine;
  ASSERT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultOk);
  // 2000 words of one channel make two chunks, and the flush adds a third write: 24 bytes. Any
  // remainder of the old 100000 would show in the size.
  EXPECT_EQ(vek::test::readFile(deployment.file("out.mp3")).size(), 8u * (2 + 1));
}

namespace {

// The POSIX path behind a descriptor.
std::string pathOf(int fd) {
  char link[64];
  char target[PATH_MAX] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure the path is empty and matches neither test below.
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool isOutput(int fd) {
  const std::string path = pathOf(fd);
  // The length is checked first because size() - 8 would wrap around on a shorter path. The slash
  // in the suffix makes the whole file name count, not just its ending.
  return path.size() >= 8 && path.compare(path.size() - 8, 8, "/out.mp3") == 0;
}

bool isInput(int fd) {
  const std::string path = pathOf(fd);
  return path.size() >= 7 && path.compare(path.size() - 7, 7, "/in.wav") == 0;
}

}  // namespace

TEST(EncodeJob, SystemCallFailuresEndTheJobWithTheirCode) {
  struct Case {
    const char* what;
    void (*inject)();
    int32_t result;
  };
  const Case cases[] = {
      {"read error after the first chunk",
       [] {
         // Replaces read for the whole process, so it must pick out the input by its path and let
         // every other descriptor through.
         vek::platform::sys().read = [](int fd, void* buffer, size_t n) -> ssize_t {
           // The header check, the chunk walks and the first chunk's read
           // (from offset 44) succeed; a read from further on fails.
           if (isInput(fd) && ::lseek(fd, 0, SEEK_CUR) > 44) {
             errno = EIO;
             return -1;
           }
           // Goes to the real table; calling through sys() here would enter this replacement
           // again.
           return vek::platform::realSysCalls().read(fd, buffer, n);
         };
       },
       kResultEncoderFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deployment deployment(vek::test::kFakeEncoder);
    vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 10000);
    Engine engine;
    // Lives for one case, around both the injection and the run, so the changed table is in place
    // until the job has ended.
    vek::platform::SysCallsOverride restore;
    c.inject();  // before the worker starts, which then reads the table
    EXPECT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), c.result);
  }
}

// Each write to the output failing in turn (a disk that fills), and each
// close of it reporting a lost write, ends the job with 107.
TEST(EncodeJob, EveryFailingOutputWriteOrCloseEndsTheJobWith107) {
  using vek::test::SeamCall;
  // Runs the job once without a fault and then again with each matching call failing, one kind of
  // call at a time. The fault is limited to descriptors of out.mp3 by isOutput, so reads of the
  // input and other files are unaffected.
  for (SeamCall call : {SeamCall::Write, SeamCall::Close}) {
    SCOPED_TRACE(vek::test::seamCallName(call));
    // Optionals, so that every pass can build both anew: a pass must not find the output or engine
    // state of the one before.
    std::optional<Deployment> deployment;
    std::optional<Engine> engine;
    int32_t result = -1;
    vek::test::FaultRun pass;
    pass.prepare = [&] {
      // The old engine goes first, because emplace then destroys the deployment it worked with.
      engine.reset();
      deployment.emplace(vek::test::kFakeEncoder);
      vek::test::writeToneWav(deployment->file("in.wav"), 2, 44100, 10000);
      engine.emplace();
    };
    // The table is changed before the worker starts, which then reads it.
    pass.act = [&] { result = run(*engine, deployment->windows("in.wav"), deployment->windows("out.mp3")); };
    // Pass 0 is the one without a fault and must succeed; in every other pass the nth call fails.
    pass.check = [&](int nth) { EXPECT_EQ(result, nth == 0 ? kResultOk : kResultOutputWriteFailed) << nth; };
    const int total = vek::test::failEachCallInTurn({call}, pass, call == SeamCall::Write ? ENOSPC : EIO, isOutput);
    // Without this the test would pass even if the filter had matched no call at all.
    EXPECT_GT(total, 0);
  }
}

TEST(EncodeJob, PriorityOneMakesTheProcessIdleAndOtherValuesLeaveItAlone) {
  Deployment deployment(vek::test::kFakeEncoder);
  vek::test::writeToneWav(deployment.file("in.wav"), 2, 44100, 100);
  const int before = ::getpriority(PRIO_PROCESS, 0);
  // These values run before 1 does: an unprivileged process can raise its nice value but normally
  // cannot lower it again, so afterwards there would be nothing left to compare.
  for (int32_t ignored : {0, 4, -1}) {
    Engine engine;
    engine.command("intpriority", ignored, 0, 0);
    ASSERT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultOk);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), before) << ignored;
  }
  Engine engine;
  engine.command("intpriority", 1, 0, 0);
  ASSERT_EQ(run(engine, deployment.windows("in.wav"), deployment.windows("out.mp3")), kResultOk);
  // 19 is the lowest priority there is. On Linux the nice value belongs to a thread and 0 names
  // the caller, so this looks at the test's own thread and not at the worker. It stays at 19 for
  // whatever runs later in this process.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), 19);
}

// The arguments are the total and then the bytes done. A total of 0 gives 0 instead of a division
// by zero.
TEST(Progress, IsTheShareOfTheWholeFileTruncatedAndNeverAbove99) {
  EXPECT_EQ(progressPercent(0, 100), 0);
  EXPECT_EQ(progressPercent(1000, 0), 0);
  // 999956 is the total less a 44-byte header, the most a canonical file of this size can reach:
  // 99.9956 is cut to 99, not rounded to 100.
  EXPECT_EQ(progressPercent(1000000, 999956), 99);
  EXPECT_EQ(progressPercent(1000, 5), 0);
  EXPECT_EQ(progressPercent(1000, 10), 1);
  EXPECT_EQ(progressPercent(200, 199), 99);
  EXPECT_EQ(progressPercent(100, 150), 99);  // a file that grew while it was read
  // Beyond 32 bits: a 3 GiB input half read.
  EXPECT_EQ(progressPercent(int64_t{3} << 30, int64_t{3} << 29), 50);
}
