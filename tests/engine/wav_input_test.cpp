// The WAV header check and the search for the sample data, on real files.
#include <gtest/gtest.h>

#include "engine/wav_input.h"
#include "platform/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

using namespace vek::engine;
using vek::test::Bytes;
using vek::test::WavLayout;

namespace {

const std::vector<int16_t> kSamples = vek::test::toneSamples(2, 44100, 100);

// One file and what CheckWavHeader must say about it. The channels and the rate are compared only
// for those statuses where the check has got far enough to report them.
struct HeaderCase {
  const char* what;
  Bytes file;
  int32_t status;
  int32_t channels;    // checked when the status is 0 or the channel check was reached
  int32_t sampleRate;  // checked when the status is 0
};

// Builds a file from the default layout, 16-bit stereo at 44100 Hz, after `change` has altered it.
// A plain function pointer suffices because the lambdas capture nothing.
Bytes wav(void (*change)(WavLayout&)) {
  WavLayout layout;
  change(layout);
  return vek::test::makeWav(layout, kSamples);
}

// Overwrites bytes in place and leaves the size alone, so the text must fit behind `at`. The bytes
// are taken by value, which keeps the caller's file unchanged for the next case.
Bytes patched(Bytes bytes, size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

}  // namespace

TEST(CheckWavHeader, AcceptsAndRefusesByTheFixedHeaderFields) {
  const Bytes canonical = wav([](WavLayout&) {});
  // The cases also fix the order of the checks. A float tag together with a bad rate gives
  // kWavBadSampleRate, so the rate is judged before the tag, and the channels are already reported
  // by then. A format chunk with a declared size of 14 is refused because its PCM fields take 16
  // bytes.
  const HeaderCase cases[] = {
      {"canonical stereo", canonical, kWavAccepted, 2, 44100},
      {"mono 8000", wav([](WavLayout& l) { l.channels = 1, l.sampleRate = 8000; }), kWavAccepted, 1, 8000},
      {"not RIFF", patched(canonical, 0, "RIFX"), kWavNotRiffWave, 0, 0},
      {"not WAVE", patched(canonical, 8, "AVI "), kWavNotRiffWave, 0, 0},
      {"extensible format tag", wav([](WavLayout& l) { l.formatTag = 0xFFFE; }), kWavNotPcm, 2, 44100},
      {"float format tag and a bad rate", wav([](WavLayout& l) { l.formatTag = 3, l.sampleRate = 44101; }),
       kWavBadSampleRate, 2, 0},
      {"8-bit", wav([](WavLayout& l) { l.bitsPerSample = 8; }), kWavNot16Bit, 0, 0},
      {"24-bit", wav([](WavLayout& l) { l.bitsPerSample = 24; }), kWavNot16Bit, 0, 0},
      {"no channels", wav([](WavLayout& l) { l.channels = 0; }), kWavBadChannels, 0, 0},
      {"six channels", wav([](WavLayout& l) { l.channels = 6; }), kWavBadChannels, 6, 0},
      {"top bit of the channel field set", wav([](WavLayout& l) { l.channels = -1; }), kWavBadChannels, -1, 0},
      {"11025 Hz", wav([](WavLayout& l) { l.sampleRate = 11025; }), kWavAccepted, 2, 11025},
      {"11024 Hz", wav([](WavLayout& l) { l.sampleRate = 11024; }), kWavBadSampleRate, 2, 0},
      {"11026 Hz", wav([](WavLayout& l) { l.sampleRate = 11026; }), kWavBadSampleRate, 2, 0},
      {"96000 Hz", wav([](WavLayout& l) { l.sampleRate = 96000; }), kWavBadSampleRate, 2, 0},
      // Only 36 bytes: every field that is read is there.
      {"header cut after the format chunk", Bytes(canonical.begin(), canonical.begin() + 36), kWavAccepted, 2, 44100},
      // The format chunk runs past the end of the file.
      {"header cut inside the format chunk", Bytes(canonical.begin(), canonical.begin() + 30), kWavDamagedChunks, 0, 0},
      {"empty file", Bytes(), kWavNotRiffWave, 0, 0},
      // The format chunk is found wherever it stands.
      {"format chunk not first", wav([](WavLayout& l) {
         // The extra chunk takes 8 + 4 = 12 bytes and moves the format chunk from offset 12 to 24,
         // so reading at fixed offsets alone would fail here.
         l.chunksBeforeFormat = {{"JUNK", Bytes(4, 0)}};
       }),
       kWavAccepted, 2, 44100},
      {"format chunk too short for its fields", patched(wav([](WavLayout&) {}), 16, std::string("\x0e\0\0\0", 4)),
       kWavDamagedChunks, 0, 0},
      {"a chunk before the format chunk overruns the file",
       patched(wav([](WavLayout& l) {
                 // With this chunk in front, bytes 16 to 19 hold its size and not that of the
                 // format chunk. The patch sets it to 0xFFFF, little-endian, which is 65,535 bytes
                 // and far past the end of the file.
                 l.chunksBeforeFormat = {{"JUNK", Bytes(4, 0)}};
               }),
               16, std::string("\xff\xff\0\0", 4)),
       kWavDamagedChunks, 0, 0},
      // Without a format chunk the fields at the fixed offsets still decide.
      {"no format chunk", patched(canonical, 12, "fmt_"), kWavAccepted, 2, 44100},
  };
  vek::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vek::test::writeFile(dir.file("in.wav"), c.file);
    // Reset for each case, so that a value left over from the previous file cannot pass for a
    // reported one.
    int32_t channels = 0;
    int32_t rate = 0;
    EXPECT_EQ(CheckWavHeader(dir.windows("in.wav"), channels, rate), c.status);
    if (c.status == kWavAccepted || c.status == kWavBadChannels || c.status == kWavNotPcm ||
        c.status == kWavBadSampleRate) {
      EXPECT_EQ(channels, c.channels);
    }
    if (c.status == kWavAccepted || c.status == kWavNotPcm) {
      EXPECT_EQ(rate, c.sampleRate);
    }
  }
}

TEST(CheckWavHeader, AcceptsExactlyTheNineRates) {
  const uint32_t accepted[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  vek::test::TempDir dir;
  for (uint32_t rate : accepted) {
    // None of the nine rates is next to another, so both neighbours must be refused: 11025 passes,
    // while 11024 and 11026 do not.
    for (uint32_t tried : {rate - 1, rate, rate + 1}) {
      SCOPED_TRACE(tried);
      WavLayout layout;
      layout.sampleRate = tried;
      vek::test::writeWav(dir.file("in.wav"), layout, kSamples);
      int32_t channels = 0;
      int32_t reported = 0;
      EXPECT_EQ(CheckWavHeader(dir.windows("in.wav"), channels, reported),
                tried == rate ? kWavAccepted : kWavBadSampleRate);
    }
  }
}

TEST(CheckWavHeader, MissingFileOrFolderCannotBeOpened) {
  vek::test::TempDir dir;
  int32_t channels = 0;
  int32_t rate = 0;
  EXPECT_EQ(CheckWavHeader(dir.windows("missing.wav"), channels, rate), kWavOpenFailed);
  // A folder needs a case of its own because POSIX lets one be opened for reading; it must still
  // be reported like a missing file.
  EXPECT_EQ(CheckWavHeader(dir.windows(), channels, rate), kWavOpenFailed);
}

TEST(SeekSampleData, FindsTheDataChunkByWalkingTheChunks) {
  struct Case {
    const char* what;
    Bytes file;
    int64_t position;
    int64_t length;  // kSamplesToEndOfFile: to the end of the file
  };
  const int64_t sampleBytes = static_cast<int64_t>(kSamples.size() * 2);
  const Bytes canonical = vek::test::makeWav({}, kSamples);
  const auto withDataSize = [&](uint32_t size) {
    Bytes b = canonical;
    // Bytes 40 to 43 of the canonical header hold the data size, lowest byte first: 1 << 20
    // becomes 00 00 10 00.
    for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<uint8_t>(size >> (8 * i));
    return b;
  };
  Bytes upperCase = canonical;
  std::copy_n("DATA", 4, upperCase.begin() + 36);

  WavLayout withFact;
  // The data then starts at 58: 12 bytes of RIFF header, 8 + 18 of format chunk, 8 + 4 of fact
  // chunk and 8 of data chunk header.
  withFact.formatChunkSize = 18;
  withFact.chunksBeforeData = {{"fact", Bytes(4, 0)}};
  WavLayout farData;
  // Moves the samples to 36 + 8 + 60 + 8 = 112, out of reach of a search that covers only the
  // first bytes of a file.
  farData.chunksBeforeData = {{"JUNK", Bytes(60, 0)}};
  WavLayout textInList;
  // The word "metadata" puts the bytes "data" at offset 60. A plain text search would stop there,
  // whereas walking the chunks leads to the real samples at 72.
  textInList.chunksBeforeData = {{"LIST", vek::test::bytesOf(std::string("INFOICMT\x08\0\0\0metadata", 20))}};
  WavLayout oddChunk;
  // Chunks start at even offsets, so the walk must skip the pad byte too: 36 + 8 + 3 + 1 + 8 = 56.
  // Without it the next chunk id would be read one byte early.
  oddChunk.chunksBeforeData = {{"odd ", Bytes(3, 7)}};  // 3 bytes and a pad byte
  WavLayout trailing;
  trailing.chunksAfterData = {{"LIST", Bytes(40, 0x55)}};

  // Two fallbacks show in the table. A data chunk with an unusable size keeps its position, 44,
  // and runs to the end of the file. Where no data chunk is found the position is 60, even in a
  // file shorter than that.
  const Case cases[] = {
      {"canonical header", canonical, 44, sampleBytes},
      {"18-byte format chunk and a fact chunk", vek::test::makeWav(withFact, kSamples), 58, sampleBytes},
      {"data chunk beyond byte 96", vek::test::makeWav(farData, kSamples), 112, sampleBytes},
      {"\"data\" inside a LIST chunk", vek::test::makeWav(textInList, kSamples), 72, sampleBytes},
      {"odd-sized chunk with its pad byte", vek::test::makeWav(oddChunk, kSamples), 56, sampleBytes},
      {"a chunk after the data chunk", vek::test::makeWav(trailing, kSamples), 44, sampleBytes},
      {"data size 0", withDataSize(0), 44, kSamplesToEndOfFile},
      {"data size 0xFFFFFFFF", withDataSize(0xFFFFFFFFu), 44, kSamplesToEndOfFile},
      {"data size past the end", withDataSize(1u << 20), 44, kSamplesToEndOfFile},
      {"file cut inside the data chunk", Bytes(canonical.begin(), canonical.begin() + 64), 44, kSamplesToEndOfFile},
      {"no data chunk", Bytes(canonical.begin(), canonical.begin() + 36), 60, kSamplesToEndOfFile},
      {"case matters", upperCase, 60, kSamplesToEndOfFile},
      {"empty", Bytes(), 60, kSamplesToEndOfFile},
  };
  vek::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vek::test::writeFile(dir.file("in.wav"), c.file);
    auto file = vek::platform::File::openPosix(dir.file("in.wav"), vek::platform::File::Mode::Read);
    ASSERT_TRUE(file.isOpen());
    file.seek(17);  // wherever the caller left it
    // This call has to come first, as it moves the file to the position that tell() reports next.
    EXPECT_EQ(SeekSampleData(file), c.length);
    EXPECT_EQ(file.tell(), c.position);
  }
}
