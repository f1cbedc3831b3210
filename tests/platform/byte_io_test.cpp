/*
 * Checks reading and writing of integers in both byte orders, and of 28-bit numbers stored as
 * seven bits in each of four bytes. Each read moves the position on, so the order of calls in a
 * test matters. The writer appends to a vector that the tests inspect directly and then read back.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

namespace vek::platform {
namespace {

TEST(ByteReader, ReadsByWidthAndOrderAndFailsPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x7F, 0x7F, 0x7F, 0x7F};
  ByteReader r(bytes);
  EXPECT_EQ(r.u16le(), 0x0201);
  r.seek(0);
  EXPECT_EQ(r.u32le(), 0x04030201u);
  r.seek(0);
  EXPECT_EQ(r.u32be(), 0x01020304u);
  EXPECT_EQ(r.u8(), 0x05);
  // Four times seven one bits give 0x0FFFFFFF, and the read ends at position 9, the end of the
  // array.
  auto s = r.synchsafe28();
  EXPECT_EQ(s.value, 0x0FFFFFFFu);
  EXPECT_TRUE(s.clean);
  EXPECT_TRUE(r.atEnd());
  EXPECT_THROW(r.u8(), ByteOverrun);
  EXPECT_THROW(r.seek(10), ByteOverrun);
  r.seek(8);
  EXPECT_THROW(r.u16le(), ByteOverrun);
  EXPECT_EQ(r.position(), 8u);  // a failed read consumes nothing
}

TEST(ByteReader, SynchsafeSaysWhenATopBitWasSet) {
  // The top bit of 0x81 is dropped and reported: 1 * 128 + 0x13 is 147.
  const auto s = decodeSynchsafe28(0x00, 0x00, 0x81, 0x13);
  EXPECT_FALSE(s.clean);
  EXPECT_EQ(s.value, (1u << 7) | 0x13u);
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.putText("ID3");
  w.putU32be(0xA1B2C3D4);
  // 147 is 1 * 128 + 19, stored as 00 00 01 13.
  EXPECT_TRUE(w.putSynchsafe28(147));
  w.putU16le(0xBEEF);
  w.putZeros(2);
  const std::vector<uint8_t> expected = {'I',  'D',  '3',  0xA1, 0xB2, 0xC3, 0xD4, 0x00,
                                         0x00, 0x01, 0x13, 0xEF, 0xBE, 0x00, 0x00};
  EXPECT_EQ(out, expected);
  ByteReader r(out);
  EXPECT_TRUE(r.match("ID3"));
  // A failed match does not move the position, so the next read starts right behind "ID3".
  EXPECT_FALSE(r.match("xyz"));
  EXPECT_EQ(r.u32be(), 0xA1B2C3D4u);
  EXPECT_EQ(r.synchsafe28().value, 147u);
}

TEST(ByteWriter, SynchsafeRefusesBitsAbove28) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  EXPECT_TRUE(w.putSynchsafe28(kSynchsafe28Max));
  EXPECT_EQ(out, (std::vector<uint8_t>{0x7F, 0x7F, 0x7F, 0x7F}));
  for (const uint32_t tooLarge : {kSynchsafe28Max + 1, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(w.putSynchsafe28(tooLarge)) << tooLarge;
  }
  EXPECT_EQ(out.size(), 4u);  // a refused value writes nothing
}

}  // namespace
}  // namespace vek::platform
