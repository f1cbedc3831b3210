// The frame walk that reading and rewriting share: its reads stay inside the
// frame area and say so when a caller asks for more.
#include "engine/tags/id3v2_frame_walk.h"

#include <gtest/gtest.h>

#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

using tags::FrameWalk;
using tags::TagFrames;

TEST(FrameWalk, AFrameHeaderPastTheEndIsAnOverrunThatConsumesNothing) {
  Bytes nine = frame23("TIT2", {});
  nine.pop_back();
  platform::ByteReader r(nine);
  EXPECT_THROW(tags::readFrameHeader(r, 3), platform::ByteOverrun);
  EXPECT_EQ(r.position(), 0u);
}

TEST(FrameWalk, ABodyPastTheAreaIsRefusedAndTheWalkStaysAtIt) {
  const Bytes area = frame23("TIT2", bytesOf(std::string("\0ab", 3))) + frame23("TPE1", bytesOf("x"));
  FrameWalk walk(TagFrames{3, false, area});
  const auto header = walk.next();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 3u);
  EXPECT_FALSE(walk.body(area.size()));
  const auto body = walk.body(header->size);
  ASSERT_TRUE(body);
  EXPECT_EQ(Bytes(body->begin(), body->end()), bytesOf(std::string("\0ab", 3)));
  ASSERT_TRUE(walk.next());
  EXPECT_TRUE(walk.body(1));
  EXPECT_FALSE(walk.next());
}

}  // namespace
}  // namespace vek::test
