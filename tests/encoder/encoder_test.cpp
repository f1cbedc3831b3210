// The encoder library through its six entry points: which records it takes,
// what it makes of each field, and the life of a stream handle. Its output is
// decoded with libmpg123.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder/encoder_api.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

using namespace vek::encoder;
using vek::test::FrameMode;

extern "C" {
// C linkage keeps parameter types out of the symbol names, so a declaration that differs from the
// library's can still link and then pass wrong arguments. Keep these in step with the encoder's
// definitions.
BeErr beInitStream(BeConfig*, uint32_t*, uint32_t*, BeStream*);
BeErr beEncodeChunk(BeStream, uint32_t, const int16_t*, uint8_t*, uint32_t*);
BeErr beDeinitStream(BeStream, uint8_t*, uint32_t*);
BeErr beCloseStream(BeStream);
BeErr beWriteVBRHeader(const char*);
BeErr beWriteInfoTag(BeStream, const char*);
}

namespace {

// Builds a record the encoder accepts; tests then change single fields of it. The vbr argument
// turns on both VBR and the header frame, so a constant bitrate stream with a header needs
// writeVbrHeader set by hand.
BeConfig lameConfig(uint32_t rate = 44100, int32_t mode = kBeModeJointStereo, uint32_t kbps = 128, bool vbr = false) {
  BeConfig c;
  // Whatever is not set below stays 0, among it the preset, the emphasis, the quality word and the
  // VBR quality and method.
  std::memset(&c, 0, sizeof c);
  c.kind = kBeConfigLame;
  c.version = kBeConfigVersion;
  c.size = sizeof c;
  c.inputRate = rate;
  c.channelMode = mode;
  c.bitrate = kbps;
  c.maxBitrate = 320;
  c.writeVbrHeader = vbr;
  c.enableVbr = vbr;
  c.noBitReservoir = 1;
  c.original = 1;
  return c;
}

// Holds what beInitStream gave back. Nothing is released on destruction, so each test has to close
// the handle or let beWriteInfoTag release it.
struct Stream {
  BeErr init = 0;
  uint32_t samplesPerChunk = 0;
  uint32_t bufferSize = 0;
  BeStream handle = 0;
};

// The config is taken by value because beInitStream gets a pointer it could write through; the
// caller's record stays unchanged.
Stream open(BeConfig config) {
  Stream s;
  s.init = beInitStream(&config, &s.samplesPerChunk, &s.bufferSize, &s.handle);
  return s;
}

// Encodes all samples chunk by chunk and flushes, as the engine does, into
// the file at `path`; returns false on any failing call. The stream is left
// open for beWriteInfoTag / beCloseStream.
bool encodeInto(const Stream& s, const std::vector<int16_t>& samples, const std::string& path) {
  // One buffer of the size the encoder asked for serves every chunk and the flush.
  std::vector<uint8_t> mp3(s.bufferSize);
  vek::test::Bytes out;
  // samplesPerChunk counts 16-bit words over all input channels. With 2304 words per chunk, 5000
  // samples go in as 2304, 2304 and 392.
  for (size_t at = 0; at < samples.size(); at += s.samplesPerChunk) {
    const auto words = static_cast<uint32_t>(std::min<size_t>(s.samplesPerChunk, samples.size() - at));
    uint32_t produced = 0;
    if (beEncodeChunk(s.handle, words, samples.data() + at, mp3.data(), &produced) != kBeOk) return false;
    out.insert(out.end(), mp3.begin(), mp3.begin() + produced);
  }
  uint32_t produced = 0;
  // The flush hands out what the encoder still holds, so without it the end of the sound would be
  // missing. After it the stream takes no more chunks.
  if (beDeinitStream(s.handle, mp3.data(), &produced) != kBeOk) return false;
  out.insert(out.end(), mp3.begin(), mp3.begin() + produced);
  // The file must be complete on disk before beWriteInfoTag, which opens it by name and writes
  // over its first frame.
  vek::test::writeFile(path, out);
  return true;
}

// Encodes `frames` frames of tone with `config` and releases the stream the
// way the engine does; returns the file's POSIX path.
std::string encodeTone(const vek::test::TempDir& dir, const std::string& name, BeConfig config, size_t frames) {
  // Only kBeModeMono takes one-channel input. kBeModeMonoFromStereo is fed interleaved stereo and
  // mixes it down itself.
  const int inputChannels = config.channelMode == kBeModeMono ? 1 : 2;
  const Stream s = open(config);
  // ASSERT macros return without a value and do not compile in a function that returns a string,
  // so a failure here is recorded and the function goes on.
  EXPECT_EQ(s.init, kBeOk);
  const std::string path = dir.file(name);
  EXPECT_TRUE(encodeInto(s, vek::test::toneSamples(inputChannels, config.inputRate, frames), path));
  // The encoder is given the Windows spelling of the same file that encodeInto wrote under its
  // POSIX path.
  EXPECT_EQ(beWriteInfoTag(s.handle, dir.windows(name).c_str()), kBeOk);
  // With the header on, beWriteInfoTag has already released the stream, and closing it again would
  // give kBeErrInvalidHandle.
  if (!config.writeVbrHeader) {
    EXPECT_EQ(beCloseStream(s.handle), kBeOk);
  }
  return path;
}

}  // namespace

// Each row spoils a record that is otherwise accepted, so the refusal comes from that change
// alone. A wrong kind, version or size gives kBeErrInvalidFormat; a bad value in a well-formed
// record gives kBeErrInvalidFormatParameters.
TEST(EncoderRecord, RefusesWhatIsNotTheLameHeaderLayoutOrWhatLibmp3lameRefuses) {
  struct Case {
    const char* what;
    void (*spoil)(BeConfig&);
    BeErr expected;
  };
  const Case cases[] = {
      {"kind", [](BeConfig& c) { c.kind = 0; }, kBeErrInvalidFormat},
      {"version", [](BeConfig& c) { c.version = 2; }, kBeErrInvalidFormat},
      {"size", [](BeConfig& c) { c.size = 330; }, kBeErrInvalidFormat},
      {"channel mode", [](BeConfig& c) { c.channelMode = 5; }, kBeErrInvalidFormatParameters},
      {"negative channel mode", [](BeConfig& c) { c.channelMode = -1; }, kBeErrInvalidFormatParameters},
      {"input rate 0", [](BeConfig& c) { c.inputRate = 0; }, kBeErrInvalidFormatParameters},
      {"unknown preset", [](BeConfig& c) { c.preset = 7; }, kBeErrInvalidFormatParameters},
      {"emphasis", [](BeConfig& c) { c.emphasis = 4; }, kBeErrInvalidFormatParameters},
      {"VBR quality",
       [](BeConfig& c) {
         // lameConfig leaves VBR off, so the row turns it on for the quality to matter. libmp3lame
         // takes 0 to 9, so 10 is the first value past the range.
         c.enableVbr = 1;
         c.vbrQuality = 10;
       },
       kBeErrInvalidFormatParameters},
      {"VBR method",
       [](BeConfig& c) {
         c.enableVbr = 1;
         c.vbrMethod = 9;
       },
       kBeErrInvalidFormatParameters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeConfig config = lameConfig();
    c.spoil(config);
    uint32_t samples = 7;
    uint32_t buffer = 7;
    BeStream stream = 0;
    EXPECT_EQ(beInitStream(&config, &samples, &buffer, &stream), c.expected);
    // A refused call must not hand out a handle, as the caller would have nothing to close.
    EXPECT_EQ(stream, 0u);
  }
}

// A chunk is one MPEG frame for each input channel: 1152 samples at 44100 Hz (MPEG-1), 576 at
// 22050 and 8000 Hz (MPEG-2 and 2.5). kBeModeMonoFromStereo counts two channels because its input
// is stereo, though its output is mono.
TEST(EncoderRecord, AcceptedStreamReportsChunkAndBufferSizes) {
  struct Case {
    uint32_t rate;
    int32_t mode;
    uint32_t samplesPerChunk;
  };
  const Case cases[] = {
      {44100, kBeModeJointStereo, 2 * 1152}, {44100, kBeModeMono, 1152}, {44100, kBeModeMonoFromStereo, 2 * 1152},
      {22050, kBeModeStereo, 2 * 576},       {8000, kBeModeMono, 576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, mode " << c.mode);
    const Stream s = open(lameConfig(c.rate, c.mode));
    ASSERT_EQ(s.init, kBeOk);
    EXPECT_NE(s.handle, 0u);
    EXPECT_EQ(s.samplesPerChunk, c.samplesPerChunk);
    EXPECT_GE(s.bufferSize, 7200u);  // libmp3lame's minimum for a flush
    EXPECT_EQ(beCloseStream(s.handle), kBeOk);
  }
}

TEST(EncoderOutput, EachChannelModeDecodesWithItsChannelsAndFrameMode) {
  struct Case {
    int32_t mode;
    int channels;
    FrameMode frameMode;
  };
  const Case cases[] = {
      {kBeModeStereo, 2, FrameMode::Stereo},           {kBeModeJointStereo, 2, FrameMode::JointStereo},
      {kBeModeDualChannel, 2, FrameMode::DualChannel}, {kBeModeMono, 1, FrameMode::Mono},
      {kBeModeMonoFromStereo, 1, FrameMode::Mono},
  };
  vek::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    const auto path = encodeTone(dir, "m" + std::to_string(c.mode) + ".mp3", lameConfig(44100, c.mode), 22050);
    const auto probe = vek::test::probeMp3(path);
    ASSERT_TRUE(probe.decoded) << probe.error;
    EXPECT_EQ(probe.sampleRate, 44100);
    EXPECT_EQ(probe.channels, c.channels);
    // A set of exactly one mode means that no frame in the file uses another one.
    EXPECT_EQ(probe.modes, std::set<FrameMode>{c.frameMode});
    // lameConfig leaves the header off here, so the file must start with plain audio.
    EXPECT_TRUE(probe.infoFrame.empty());
  }
}

TEST(EncoderOutput, MonoFromStereoAveragesBothChannels) {
  // Left and right in opposite phase cancel out; a mode that took only one
  // channel would keep the tone.
  vek::test::TempDir dir;
  std::vector<int16_t> samples;
  const auto tone = vek::test::toneSamples(1, 44100, 22050);
  for (int16_t s : tone) {
    // Samples are interleaved left, right: a tone value of 1000 goes in as 1000 and -1000, whose
    // mean is 0.
    samples.push_back(s);
    samples.push_back(static_cast<int16_t>(-s));
  }
  const Stream s = open(lameConfig(44100, kBeModeMonoFromStereo));
  ASSERT_EQ(s.init, kBeOk);
  ASSERT_TRUE(encodeInto(s, samples, dir.file("a.mp3")));
  EXPECT_EQ(beCloseStream(s.handle), kBeOk);
  const auto probe = vek::test::probeMp3(dir.file("a.mp3"), true);
  ASSERT_TRUE(probe.decoded) << probe.error;
  int peak = 0;
  // Widened to int first, so that -32768 has a positive counterpart.
  for (int16_t v : probe.pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // Lossy coding leaves a little noise, so the limit is not 0; 200 is under one percent of the
  // 16-bit full scale.
  EXPECT_LT(peak, 200);
}

TEST(EncoderOutput, VbrStreamGetsItsInfoFrameWrittenOverThePlaceholder) {
  vek::test::TempDir dir;
  // Not a whole number of MPEG frames: 26 frames of 1152 make 29952, which leaves 48 samples. The
  // last frame is therefore padded, and the exact count below only comes out if the decoder can
  // trim it.
  const size_t frames = 30000;
  const auto path = encodeTone(dir, "v.mp3", lameConfig(44100, kBeModeJointStereo, 32, true), frames);
  const auto probe = vek::test::probeMp3(path);
  ASSERT_TRUE(probe.decoded) << probe.error;
  EXPECT_EQ(probe.infoFrame, "Xing");
  // A constant bitrate would leave a single entry, so this shows that VBR was really on.
  EXPECT_GT(probe.bitrates.size(), 1u);
  // The filled-in frame carries the encoder delay and padding, which let the
  // decoder give back exactly the samples that went in.
  EXPECT_EQ(probe.samples, static_cast<int64_t>(frames));
}

TEST(EncoderOutput, CbrStreamWithHeaderGetsAnInfoFrame) {
  vek::test::TempDir dir;
  BeConfig config = lameConfig();
  // Only the header is turned on and enableVbr stays 0. By convention such a frame is marked
  // "Info" and that of a VBR file "Xing". encodeTone reads this field too and leaves the closing
  // to beWriteInfoTag.
  config.writeVbrHeader = 1;
  const auto path = encodeTone(dir, "c.mp3", config, 30000);
  const auto probe = vek::test::probeMp3(path);
  ASSERT_TRUE(probe.decoded) << probe.error;
  EXPECT_EQ(probe.infoFrame, "Info");
  EXPECT_EQ(probe.bitrates, std::set<int>{128});
  EXPECT_EQ(probe.samples, 30000);
}

TEST(EncoderOutput, NoId3TagIsWritten) {
  vek::test::TempDir dir;
  const auto bytes = vek::test::readFile(encodeTone(dir, "t.mp3", lameConfig(), 4410));
  // Also keeps end() - 128 below inside the buffer.
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
  // An ID3v1 tag fills the last 128 bytes of a file and begins with "TAG", while ID3v2 is looked
  // for at the very start.
  EXPECT_NE(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
}

TEST(EncoderRecord, PresetsSetTheQualityOfLameDll) {
  // A preset and the quality word naming the same libmp3lame quality give the
  // same bytes: normal is quality 3 (libmp3lame's default), low 9, high 2.
  struct Case {
    int32_t preset;
    int quality;
  };
  const Case cases[] = {{kBePresetNormal, 3}, {kBePresetNone, 3}, {kBePresetLow, 9}, {kBePresetHigh, 2}};
  vek::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << c.preset);
    BeConfig byPreset = lameConfig();
    byPreset.preset = c.preset;
    BeConfig byWord = lameConfig();
    byWord.preset = kBePresetNone;
    // The low byte is the quality and the high byte its complement: quality 3 gives 0xFC03,
    // quality 9 gives 0xF609.
    byWord.qualityWord = static_cast<uint16_t>(c.quality | ((~c.quality & 0xFF) << 8));
    BeConfig other = lameConfig();
    // A quality that differs from the case's own: 2 when the case is 9, otherwise 9. If the
    // encoder ignored both fields, a and b would still match, and only the comparison with d would
    // fail.
    other.qualityWord = static_cast<uint16_t>(c.quality == 9 ? 0xFD02 : 0xF609);
    const auto a = vek::test::readFile(encodeTone(dir, "a.mp3", byPreset, 22050));
    const auto b = vek::test::readFile(encodeTone(dir, "b.mp3", byWord, 22050));
    const auto d = vek::test::readFile(encodeTone(dir, "d.mp3", other, 22050));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, d);
  }
}

TEST(EncoderStream, HandlesAreReleasedExactlyOnce) {
  vek::test::TempDir dir;
  uint8_t mp3[16384];
  uint32_t produced = 0;
  // 2304 words are exactly one chunk for two channels at 44100 Hz.
  const std::vector<int16_t> silence(2304, 0);

  // A stream without the VBR header: beWriteInfoTag leaves it open.
  Stream cbr = open(lameConfig());
  ASSERT_EQ(cbr.init, kBeOk);
  ASSERT_TRUE(encodeInto(cbr, silence, dir.file("c.mp3")));
  const auto before = vek::test::readFile(dir.file("c.mp3"));
  EXPECT_EQ(beWriteInfoTag(cbr.handle, dir.windows("c.mp3").c_str()), kBeOk);
  // Without the header the call reports success but must leave every byte of the file as it was.
  EXPECT_EQ(vek::test::readFile(dir.file("c.mp3")), before);
  EXPECT_EQ(beCloseStream(cbr.handle), kBeOk);
  EXPECT_EQ(beCloseStream(cbr.handle), kBeErrInvalidHandle);

  // A stream with it: beWriteInfoTag releases it.
  Stream vbr = open(lameConfig(44100, kBeModeJointStereo, 128, true));
  ASSERT_EQ(vbr.init, kBeOk);
  ASSERT_TRUE(encodeInto(vbr, silence, dir.file("v.mp3")));
  EXPECT_EQ(beWriteInfoTag(vbr.handle, dir.windows("v.mp3").c_str()), kBeOk);
  // Once released, the handle must be refused by every call that takes one, not only by a second
  // close.
  EXPECT_EQ(beCloseStream(vbr.handle), kBeErrInvalidHandle);
  EXPECT_EQ(beWriteInfoTag(vbr.handle, dir.windows("v.mp3").c_str()), kBeErrInvalidHandle);
  EXPECT_EQ(beEncodeChunk(vbr.handle, 2, silence.data(), mp3, &produced), kBeErrInvalidHandle);
  EXPECT_EQ(beDeinitStream(vbr.handle, mp3, &produced), kBeErrInvalidHandle);

  // Handles this library never gave out.
  EXPECT_EQ(beCloseStream(0), kBeErrInvalidHandle);
  // The address of a local variable is not zero and looks like a real pointer. The library has to
  // compare a handle with those it gave out before using it as an address.
  EXPECT_EQ(beCloseStream(reinterpret_cast<BeStream>(&produced)), kBeErrInvalidHandle);
  // This entry point takes no handle, yet it answers with the same code, even for a file that
  // exists.
  EXPECT_EQ(beWriteVBRHeader(dir.windows("v.mp3").c_str()), kBeErrInvalidHandle);
}

TEST(EncoderStream, RefusesMoreWordsThanOneChunkAndCallsAfterTheFlush) {
  Stream s = open(lameConfig());
  ASSERT_EQ(s.init, kBeOk);
  // Two words over the limit, one more sample for each channel.
  std::vector<int16_t> samples(s.samplesPerChunk + 2, 0);
  std::vector<uint8_t> mp3(s.bufferSize);
  uint32_t produced = 0;
  EXPECT_EQ(beEncodeChunk(s.handle, s.samplesPerChunk + 2, samples.data(), mp3.data(), &produced),
            kBeErrBufferTooSmall);
  // The refusal above must not spoil the stream: a full chunk still goes through.
  EXPECT_EQ(beEncodeChunk(s.handle, s.samplesPerChunk, samples.data(), mp3.data(), &produced), kBeOk);
  EXPECT_EQ(beDeinitStream(s.handle, mp3.data(), &produced), kBeOk);
  // After the flush the handle still exists but takes neither chunks nor a second flush. It must
  // still be closed, which succeeds below.
  EXPECT_EQ(beEncodeChunk(s.handle, 2, samples.data(), mp3.data(), &produced), kBeErrInvalidHandle);
  EXPECT_EQ(beDeinitStream(s.handle, mp3.data(), &produced), kBeErrInvalidHandle);
  EXPECT_EQ(beCloseStream(s.handle), kBeOk);
}

TEST(EncoderStream, InfoFrameIsNotWrittenOverAFileThatDoesNotStartWithAFrame) {
  vek::test::TempDir dir;
  Stream s = open(lameConfig(44100, kBeModeJointStereo, 128, true));
  ASSERT_EQ(s.init, kBeOk);
  ASSERT_TRUE(encodeInto(s, std::vector<int16_t>(4608, 0), dir.file("v.mp3")));
  // An MPEG frame starts with a 0xFF byte, so a file full of x cannot be taken for one.
  const vek::test::Bytes other(5000, 'x');
  vek::test::writeFile(dir.file("other.bin"), other);
  // The write is refused before anything is changed, as the unchanged file below shows. A caller
  // must not close the stream after this failure, because the handle is already gone.
  EXPECT_EQ(beWriteInfoTag(s.handle, dir.windows("other.bin").c_str()), kBeErrFileFailed);
  EXPECT_EQ(vek::test::readFile(dir.file("other.bin")), other);
  EXPECT_EQ(beCloseStream(s.handle), kBeErrInvalidHandle);  // released all the same
}
