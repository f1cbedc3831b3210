/*
 * Checks conversion between UTF-8 and the code page named by VEK_ANSI_CODEPAGE, where an unset or
 * unknown name means UTF-8. Some tests change the variable halfway, so a conversion must follow
 * its value at the time of the call. Text conversions put '?' for a character the page lacks,
 * while name conversions return no value.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using test::ScopedEnv;

// roundTrips is false where the way back cannot give the same text: '?' does not turn into the
// euro sign again, and in ISO-8859-1 the byte 0xFF comes back as the two UTF-8 bytes of its
// character.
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

// Literals such as "a\xFF" "b" are split because a hex escape takes in all hex digits that follow,
// and b is one.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageConversion,
    ::testing::Values(CodePageCase{nullptr, "caf\xC3\xA9", "caf\xC3\xA9", true},  // UTF-8: unchanged
                      CodePageCase{nullptr, "\xE6\x9D\xB1\xF0\x9F\x98\x80", "\xE6\x9D\xB1\xF0\x9F\x98\x80", true},
                      CodePageCase{nullptr,
                                   "a\xFF"
                                   "b",
                                   "a\xFF"
                                   "b",
                                   true},  // bytes kept
                      CodePageCase{"utf8", "\xE2\x82\xAC", "\xE2\x82\xAC", true},
                      CodePageCase{"ISO-8859-1", "caf\xC3\xA9", "caf\xE9", true},  // é
                      CodePageCase{"ISO-8859-1", "\xE2\x82\xAC", "?", false},      // € not in Latin-1
                      CodePageCase{"ISO-8859-1",
                                   "a\xFF"
                                   "b",
                                   "a\xFF"
                                   "b",
                                   false},                                                 // ÿ, as its byte
                      CodePageCase{"CP1252", "\xE2\x82\xAC", "\x80", true},                // € is 0x80 there
                      CodePageCase{"CP1252", "\xE6\xBC\xA2", "?", false},                  // 漢
                      CodePageCase{"CP1251", "\xD0\x9F", "\xCF", true},                    // П
                      CodePageCase{"NO-SUCH-PAGE", "caf\xC3\xA9", "caf\xC3\xA9", true}));  // falls back to UTF-8

TEST(CodePage, EveryLatin1ByteRoundTrips) {
  ScopedEnv page("VEK_ANSI_CODEPAGE", "ISO-8859-1");
  std::string all;
  // Byte 0 is left out, so 255 bytes make the trip.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(toAnsi(fromAnsi(all)), all);
}

// Names are refused where texts get '?'; under UTF-8 nothing is refused.
TEST(CodePage, NamesAreNeverSubstituted) {
  {
    ScopedEnv page("VEK_ANSI_CODEPAGE", nullptr);
    EXPECT_EQ(nameToAnsi("caf\xE9"), "caf\xE9");
    EXPECT_EQ(nameFromAnsi("caf\xE9"), "caf\xE9");
    // Under UTF-8 even a stray byte passes, since bytes are kept as they are.
    EXPECT_FALSE(firstUnexpressible("\xE6\x9D\xB1 caf\xE9").has_value());
  }
  ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  EXPECT_EQ(nameToAnsi("\xD0\x9F.mp3"), "\xCF.mp3");
  // No value instead of "?.mp3", which would be the name of a different file.
  EXPECT_FALSE(nameToAnsi("\xE6\x9D\xB1.mp3").has_value());
  EXPECT_FALSE(nameToAnsi("caf\xE9.mp3").has_value());  // not UTF-8: no character to express
  // The three bytes carry the bits 0x6, 0x1D and 0x31: 0x6000 + 0x740 + 0x31 is 0x6771.
  EXPECT_EQ(firstUnexpressible("a\xE6\x9D\xB1"), "'\xE6\x9D\xB1' (U+6771)");
  EXPECT_EQ(firstUnexpressible("caf\xE9"), "the byte 0xE9 (not UTF-8)");
  EXPECT_FALSE(firstUnexpressible("\xD0\x9F").has_value());
  EXPECT_EQ(ansiCodePageName(), "CP1251");
}

// Under UTF-8 a byte outside a valid sequence is its ISO-8859-1 character:
// nothing dropped, and the characters are valid.
TEST(CodePage, CharactersOfPageText) {
  {
    ScopedEnv page("VEK_ANSI_CODEPAGE", nullptr);
    EXPECT_EQ(ansiCharacters("\xE6\x9D\xB1"
                             "caf\xE9\xF0\x9F\x98\x80"),
              U"\u6771caf\u00E9\U0001F600");
    EXPECT_EQ(ansiCharacters("\xE6\x9D"), U"\u00E6\u009D");  // a cut sequence: two bytes, two characters
    // A character is written as proper UTF-8, so a stray 0xE9 read as U+00E9 goes out as two
    // bytes, not as the one it came from.
    EXPECT_EQ(charactersToAnsi(U"\u6771\u00E9"), "\xE6\x9D\xB1\xC3\xA9");
  }
  ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  // The same character that UTF-8 writes as D0 9F is the single byte 0xCF in this page.
  EXPECT_EQ(ansiCharacters("\xCF"), U"\u041F");
  EXPECT_EQ(charactersToAnsi(U"\u041F\u6771"), "\xCF?");
}

TEST(CodePage, CountsUnicodeCharacters) {
  EXPECT_EQ(utf8Length(""), 0u);
  EXPECT_EQ(utf8Length("abc"), 3u);
  EXPECT_EQ(utf8Length("caf\xC3\xA9"), 4u);
  // A sequence of three bytes and one of four: seven bytes, two characters.
  EXPECT_EQ(utf8Length("\xE6\xBC\xA2\xF0\x9F\x8E\xB5"), 2u);
  // A byte that is not valid UTF-8 counts as one character.
  EXPECT_EQ(utf8Length("a\xFF"), 2u);
}

}  // namespace
}  // namespace vek::platform
