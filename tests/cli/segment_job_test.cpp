// What the split encode's processes say to each other, the stream CRC, and
// the count of frames in a file still being written.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "cli/mp3/info_frame.h"
#include "cli/mp3/mp3_frames.h"
#include "cli/split/segment_job.h"
#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

// Checks the text passed between the split encode's processes by writing jobs and reports as
// lines, parsing them back and comparing the fields, and by offering malformed lines that must be
// refused. The checksum is compared with a slow bit-by-bit reference. The frame counter is polled
// while a test file grows piece by piece, using synthetic frames from frame(), so each expected
// count depends on the writes before it.
TEST(SegmentJob, TheJobLineKeepsEveryFieldAndNamesByteForByte) {
  SegmentJob job;
  // The values are data offset, sample frames, channels and sample rate; 26460000 frames at 44100
  // Hz are 600 s.
  job.source = {44, 26460000, 2, 44100};
  // An MPEG-1 Layer III frame holds 1152 samples, so this segment starts on a frame boundary, at
  // sample 56448.
  job.firstSample = 1152 * 49;
  job.sampleCount = 1152 * 1000;
  job.wavPath = "/tmp/vek-x/segment-3.wav";
  job.wavWindows = "Z:\\tmp\\vek-x\\segment-3.wav";
  job.outputPath = "/music/caf\xe9 \xe6\x9d\xb1.mp3";  // not valid UTF-8, then CJK
  job.outputWindows = "Z:\\music\\caf\xe9 \xe6\x9d\xb1.mp3";
  job.settings.bitrate = 320;
  job.settings.vbr = true;
  job.settings.vbrMax = 256;
  job.settings.mode = "dual";
  job.settings.quality = "high";
  job.settings.priority = 1;
  job.cutAfterFrames = 1003;
  job.paused = true;
  const std::string line = toJsonLine(job);
  // The first line break must also be the last character, since a break inside the line would
  // split the job for a reader that takes one line at a time.
  ASSERT_EQ(line.find('\n'), line.size() - 1);  // one line
  auto back = segmentJobFromJson(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->source.dataOffset, 44u);
  EXPECT_EQ(back->source.sampleFrames, 26460000u);
  EXPECT_EQ(back->source.channels, 2u);
  EXPECT_EQ(back->source.sampleRate, 44100u);
  EXPECT_EQ(back->firstSample, job.firstSample);
  EXPECT_EQ(back->sampleCount, job.sampleCount);
  EXPECT_EQ(back->wavPath, job.wavPath);
  EXPECT_EQ(back->wavWindows, job.wavWindows);
  EXPECT_EQ(back->outputPath, job.outputPath);
  EXPECT_EQ(back->outputWindows, job.outputWindows);
  EXPECT_EQ(back->settings.bitrate, 320);
  EXPECT_TRUE(back->settings.vbr);
  EXPECT_EQ(back->settings.vbrMax, 256);
  EXPECT_EQ(back->settings.mode, "dual");
  EXPECT_EQ(back->settings.quality, "high");
  EXPECT_EQ(back->settings.priority, 1);
  EXPECT_EQ(back->cutAfterFrames, 1003u);
  EXPECT_TRUE(back->paused);
  // An unset priority must come back unset, not as 0 or some other number.
  job.settings.priority.reset();
  EXPECT_FALSE(segmentJobFromJson(toJsonLine(job))->settings.priority);
}

TEST(SegmentJob, BrokenJobLinesAreRefused) {
  SegmentJob job;
  const std::string good = toJsonLine(job);
  // Besides text that is not JSON, this covers an object with no fields and a job line cut off
  // halfway.
  for (const std::string& bad : {std::string(), std::string("{}"), std::string("not json"),
                                 good.substr(0, good.size() / 2), std::string(R"({"wav":"zz"})")}) {
    EXPECT_FALSE(segmentJobFromJson(bad)) << bad;
  }
}

TEST(SegmentJob, ReportLinesRoundTripAndStrayLinesAreIgnored) {
  using K = WorkerReport::Kind;
  const WorkerReport reports[] = {
      {K::Progress, 42, {}},
      {K::Cut, 0, {}},
      {K::End, 107, "Output file write error"},
      {K::End, 0, ""},
      {K::Refused, 0, "cannot write /tmp/x/segment-1.wav: No space left on device"},
  };
  for (const WorkerReport& r : reports) {
    const std::string line = reportLine(r);
    ASSERT_EQ(line.back(), '\n');
    // The parser takes the line without its line break, which reportLine adds.
    auto back = parseReportLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->kind, r.kind) << line;
    EXPECT_EQ(back->number, r.number) << line;
    EXPECT_EQ(back->message, r.message) << line;
  }
  // A line break inside a message cannot end the report early.
  EXPECT_EQ(reportLine({K::End, 5, "two\nlines"}), "end 5 two lines\n");
  // These are kinds with a missing or non-numeric number, a cut with extra text, and an unknown
  // word.
  for (const char* stray : {"", "progress", "progress x", "end", "end x message", "cut now", "hello"}) {
    EXPECT_FALSE(parseReportLine(stray)) << stray;
  }
}

// CRC-16 with polynomial 0x8005, reflected, from 0: "123456789" gives
// 0xBB3D; and the eight-byte steps agree with the bit-by-bit definition at
// every length and start value.
TEST(StreamCrc, AgreesWithTheBitwiseDefinition) {
  const std::string check = "123456789";
  EXPECT_EQ(crc16({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xBB3D);
  auto bitwise = [](std::span<const uint8_t> bytes, uint16_t crc) {
    for (uint8_t b : bytes) {
      crc ^= b;
      // 0xA001 is 0x8005 with its bits reversed, as the reflected form shifts right and takes the
      // lowest bit first.
      for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  };
  // The fixed seed gives the same bytes and start values on each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(100);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  // Lengths 0 to 100 leave every possible remainder after the eight-byte steps; at length 0 the
  // start value must come back unchanged.
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const uint16_t start = static_cast<uint16_t>(random());
    const std::span<const uint8_t> part(bytes.data(), length);
    EXPECT_EQ(crc16(part, start), bitwise(part, start)) << length;
  }
}

// A 128 kbit/s 44.1 kHz frame header, with or without padding.
std::vector<uint8_t> frame(bool padding, uint8_t fill) {
  // 144 * 128000 / 44100 is 417.96, so a frame takes 417 bytes, or 418 with the padding byte.
  std::vector<uint8_t> f(padding ? 418 : 417, fill);
  f[0] = 0xFF;
  f[1] = 0xFB;
  // The high half selects 128 kbit/s, the two bits below it 44.1 kHz, and 0x02 is the padding bit,
  // which must agree with the size chosen above.
  f[2] = static_cast<uint8_t>(0x90 | (padding ? 0x02 : 0));
  f[3] = 0x64;
  return f;
}

TEST(GrowingStreamCount, CountsWholeFramesAsTheyArriveAndNotThePlaceholder) {
  test::TempDir dir;
  const std::string path = dir.file("growing.mp3");
  GrowingStreamCount count(path);
  EXPECT_EQ(count.update(), 0u);  // no file yet
  std::ofstream out(path, std::ios::binary);
  auto write = [&](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    out.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(to - from));
    // Without the flush the bytes could stay in the stream's buffer, and update(), which reads the
    // file by its path, would miss them.
    out.flush();
  };
  const auto placeholder = frame(false, 0);  // header and zeros: no audio
  const auto audio = frame(true, 0x55);
  write(placeholder, 0, placeholder.size());
  EXPECT_EQ(count.update(), 0u);
  // The header is complete, but only 200 of the 418 bytes are there; the frame counts once the
  // other 218 arrive.
  write(audio, 0, 200);  // half a frame
  EXPECT_EQ(count.update(), 0u);
  write(audio, 200, audio.size());
  EXPECT_EQ(count.update(), 1u);
  // These frames are unpadded after a padded one, so the counter has to take each length from its
  // own header to reach 3.
  write(frame(false, 0x11), 0, 417);
  write(frame(false, 0x22), 0, 417);
  EXPECT_EQ(count.update(), 3u);
  // Bytes that are no frame: the count stays where it was.
  write(std::vector<uint8_t>(600, 0x00), 0, 600);
  // Even a valid frame after the stray bytes is not counted, because the counter does not search
  // ahead for the next header.
  write(audio, 0, audio.size());
  EXPECT_EQ(count.update(), 3u);
}

}  // namespace
}  // namespace vek::cli
