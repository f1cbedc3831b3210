// The join of a cancelled split encode: the output keeps the frames done
// from the start without a gap, and never the closing segment's frames,
// which its encode wrote into the output from offset 0.
#include <gtest/gtest.h>

#include <vek/file_sharing.h>
#include "cli/split/segment_plan.h"
#include "cli/split/stream_join.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

// `count` 128 kbit/s 44.1 kHz frames (417 bytes, no padding) whose bodies
// hold `fill`, so that whose frames the output holds shows.
Bytes frames(size_t count, uint8_t fill) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    Bytes frame(417, fill);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x00;
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

struct CancelCase {
  const char* name;
  size_t segment0Frames;  // 0: its encode was stopped before it made its file
};

std::ostream& operator<<(std::ostream& os, const CancelCase& c) { return os << c.name; }

class CancelledJoin : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelledJoin, KeepsSegmentZerosFramesAndNoneOfTheClosingSegments) {
  TempDir dir;
  const cli::StreamShape shape = cli::predictShape(44100, 128, false);
  const std::vector<cli::Segment> plan = cli::planSegments(44100 * 60, shape, 4, 44100 * 10);
  ASSERT_GE(plan.size(), 3u);
  std::vector<cli::SegmentStream> streams;
  for (size_t i = 0; i + 1 < plan.size(); ++i) streams.push_back({dir.file("segment-" + std::to_string(i) + ".mp3")});
  streams.push_back({dir.file("out.mp3")});
  writeFile(dir.file("out.mp3"), frames(20, 0xCC));  // the closing segment's, cancelled too
  if (GetParam().segment0Frames > 0) writeFile(streams[0].path, frames(GetParam().segment0Frames, 0xAA));

  cli::StreamJoin join(plan, shape, false, std::nullopt);
  vek::SharedFile out = vek::SharedFile::open(dir.file("out.mp3"), vek::SharedFile::Mode::ReadWriteExisting);
  ASSERT_TRUE(out.isOpen());
  join.begin(out, streams);
  const cli::JoinOutcome joined = join.finish(streams, false);

  EXPECT_EQ(joined.error, "");
  EXPECT_EQ(joined.frames, GetParam().segment0Frames);
  EXPECT_EQ(readFile(dir.file("out.mp3")), frames(GetParam().segment0Frames, 0xAA));
}

INSTANTIATE_TEST_SUITE_P(StreamJoin, CancelledJoin,
                         ::testing::Values(CancelCase{"SegmentZeroMadeNoFile", 0},
                                           CancelCase{"SegmentZeroWroteFrames", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vek::test
