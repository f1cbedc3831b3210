// Which WAV files vek passes to the engine untouched, checked against the
// engine itself: for every layout, a file passed untouched must be taken by
// the engine and encode to the same audio bytes as the copy vek converts it
// to. The table of layouts is printed to the test log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "cli/input/audio_convert.h"
#include "cli/input/native_wav.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

const std::string kVek = VEK_INSTALLED_PROGRAM;

// The MPEG audio of an MP3: without a leading ID3v2 tag or a trailing ID3v1
// tag, which carry what vek read from the source's own tags.
Bytes audioOf(Bytes mp3) {
  if (mp3.size() >= 10 && std::equal(mp3.begin(), mp3.begin() + 3, "ID3")) {
    size_t size = 0;
    for (int i = 6; i < 10; ++i) size = (size << 7) | (mp3[i] & 0x7Fu);
    mp3.erase(mp3.begin(), mp3.begin() + static_cast<long>(std::min(mp3.size(), 10 + size)));
  }
  if (mp3.size() >= 128 && std::equal(mp3.end() - 128, mp3.end() - 125, "TAG")) mp3.resize(mp3.size() - 128);
  return mp3;
}

// The copy vek converts `path` to; false when libsndfile cannot read it.
bool convertCopy(const std::string& path, const std::string& copy) {
  SF_INFO info{};
  SNDFILE* source = sf_open(path.c_str(), SFM_READ, &info);
  if (source == nullptr) return false;
  const int fd = open(copy.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool ok = fd >= 0 && !cli::convertToEngineWav(path, source, info, fd, {.threads = 1});
  if (fd >= 0) close(fd);
  sf_close(source);
  return ok;
}

class NativeWavTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }
  ProcessResult encode(const std::string& in, const std::string& out) {
    return runProcess({kVek, "encode", in, out, "--quiet", "-j", "1"}, isolatedVek(dir_.path(), tmp_));
  }
  // One row: whether vek passes `path` untouched, and, when it does, that the
  // engine takes it and gives the converted copy's audio.
  void row(const std::string& layout, const std::string& path) {
    const bool untouched = cli::engineTakesAsIs(path);
    const std::string copy = dir_.file("converted.wav");
    const bool converted = convertCopy(path, copy);
    std::string equal = "-";
    if (untouched) {
      ASSERT_TRUE(converted) << layout << ": passed untouched but libsndfile cannot read it";
      const ProcessResult a = encode(path, "a.mp3");
      ASSERT_EQ(a.exitCode, 0) << layout << ": " << a.err;
      const ProcessResult b = encode(copy, "b.mp3");
      ASSERT_EQ(b.exitCode, 0) << layout << ": " << b.err;
      const bool same = audioOf(readFile(dir_.file("a.mp3"))) == audioOf(readFile(dir_.file("b.mp3")));
      EXPECT_TRUE(same) << layout << ": the untouched file and its converted copy encode differently";
      equal = same ? "yes" : "NO";
    }
    std::printf("%-34s %-10s %s\n", layout.c_str(), untouched ? "untouched" : "converted", equal.c_str());
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(NativeWavTable, WhatVekPassesUntouchedTheEngineEncodesLikeTheConvertedCopy) {
  std::printf("%-34s %-10s %s\n", "layout", "vek", "equal bytes");
  for (const auto& entry : std::filesystem::directory_iterator(VEK_WAV_FIXTURES)) {
    if (entry.path().extension() == ".wav") row(entry.path().filename().string(), entry.path().string());
  }
  struct Built {
    const char* what;
    std::function<void(WavLayout&)> change;
  };
  const Bytes list = bytesOf(std::string("INFOISFT\x04\0\0\0vek!", 16));
  const Built built[] = {
      {"built: canonical", [](WavLayout&) {}},
      {"built: mono 11025",
       [](WavLayout& l) {
         l.channels = 1;
         l.sampleRate = 11025;
       }},
      {"built: 8 bits", [](WavLayout& l) { l.bitsPerSample = 8; }},
      {"built: 6 channels", [](WavLayout& l) { l.channels = 6; }},
      {"built: 96 kHz", [](WavLayout& l) { l.sampleRate = 96000; }},
      {"built: 11026 Hz", [](WavLayout& l) { l.sampleRate = 11026; }},
      {"built: 18-byte format chunk", [](WavLayout& l) { l.formatChunkSize = 18; }},
      {"built: JUNK before the format",
       [](WavLayout& l) {
         l.chunksBeforeFormat = {{"JUNK", Bytes(4)}};
       }},
      {"built: LIST after the data",
       [&](WavLayout& l) {
         l.chunksAfterData = {{"LIST", list}};
       }},
      {"built: 80-byte JUNK before data",
       [](WavLayout& l) {
         l.chunksBeforeData = {{"JUNK", Bytes(80)}};
       }},
      {"built: \"data\" in a LIST before",
       [](WavLayout& l) {
         l.chunksBeforeData = {{"LIST", bytesOf("INFOdata")}};
       }},
  };
  for (const Built& b : built) {
    WavLayout layout;
    b.change(layout);
    const std::string path = dir_.file("built.wav");
    writeWav(path, layout, toneSamples(layout.channels, layout.sampleRate, 4410));
    row(b.what, path);
  }
}

// The layouts the engine reads right pass untouched; the rest are converted.
TEST(NativeWav, TheEngineReadsOfAFileDecideWhetherItIsConverted) {
  const std::pair<const char*, bool> cases[] = {
      {"clean.wav", true},
      {"junk-before-fmt.wav", true},
      {"extensible-16.wav", true},
      {"list-after-data.wav", true},
      {"data-size-ffffffff.wav", true},
      {"data-size-zero.wav", false},
      {"extensible-24.wav", false},
      {"extensible-float.wav", false},
      {"fmt-overruns.wav", false},
      {"junk-overruns-before-fmt.wav", false},
  };
  for (auto [name, untouched] : cases) {
    EXPECT_EQ(cli::engineTakesAsIs(std::string(VEK_WAV_FIXTURES) + "/" + name), untouched) << name;
  }
}

}  // namespace
}  // namespace vek::test
