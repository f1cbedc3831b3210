#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::ScopedEnv;

struct CodePageCase {
  const char* codePage;  // nullptr: the default
  const char* utf8;
  const char* ansi;
  bool roundTrips;
};

class CodePageConversion : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageConversion, ConvertsBothWays) {
  const auto& c = GetParam();
  ScopedEnv page("VEK_ANSI_CODEPAGE", c.codePage);
  EXPECT_EQ(toAnsi(c.utf8), c.ansi);
  if (c.roundTrips) {
    EXPECT_EQ(fromAnsi(c.ansi), c.utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodePageConversion,
    ::testing::Values(CodePageCase{nullptr, "caf\xC3\xA9", "caf\xE9", true},          // é
                      CodePageCase{nullptr, "\xE2\x82\xAC", "?", false},               // € not in Latin-1
                      CodePageCase{"CP1252", "\xE2\x82\xAC", "\x80", true},            // € is 0x80 there
                      CodePageCase{"CP1252", "caf\xC3\xA9", "caf\xE9", true},
                      CodePageCase{nullptr, "\xE6\xBC\xA2", "?", false},               // 漢
                      CodePageCase{"CP1252", "\xE6\xBC\xA2", "?", false},
                      CodePageCase{nullptr, "a\xFF" "b", "a?b", false},                // invalid UTF-8
                      CodePageCase{nullptr, "\xC3", "?", false},                       // cut sequence
                      CodePageCase{"NO-SUCH-PAGE", "caf\xC3\xA9", "caf\xE9", true},    // falls back
                      CodePageCase{"UTF-8", "caf\xC3\xA9", "caf\xE9", true}));         // not single-byte

TEST(CodePage, EveryLatin1ByteRoundTrips) {
  ScopedEnv page("VEK_ANSI_CODEPAGE", nullptr);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(toAnsi(fromAnsi(all)), all);
}

TEST(CodePage, CountsUnicodeCharacters) {
  EXPECT_EQ(utf8Length(""), 0u);
  EXPECT_EQ(utf8Length("abc"), 3u);
  EXPECT_EQ(utf8Length("caf\xC3\xA9"), 4u);
  EXPECT_EQ(utf8Length("\xE6\xBC\xA2\xF0\x9F\x8E\xB5"), 2u);
  EXPECT_EQ(utf8Length("a\xFF"), 2u);
}

}  // namespace
}  // namespace vek::platform
