// Tag fields: genre lookup, the merge of `tag set`, the JSON and the human
// listing of `tag show`, and the messages of the tag results.
#include "cli/tags/tag_fields.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

// A small stand-in for the control's 149 names: the last entry is the blank.
GenreTable genres() {
  // Filling 149 entries makes 0 to 148 the valid numbers, so 149 is the first one a lookup has to
  // refuse.
  std::vector<std::string> names(149, "Other name");
  names[0] = "Blues";
  names[17] = "Rock";
  // This name begins with the whole of entry 17, "Rock", so a lookup that matched by prefix could
  // give the wrong number.
  names[78] = "Rock & Roll";
  names[148] = " ";
  return GenreTable(names);
}

TEST(GenreLookup, ByNumberOrNameWithoutCase) {
  GenreTable g = genres();
  // An empty optional means that no genre matches, which is not the same as kNoGenre, the result
  // for empty text. "17x" must not pass as 17, and "99999999999" does not fit in int32_t, so it
  // has to be refused rather than wrapped.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"0", 0},       {"17", 17},  {"148", 148}, {"rock", 17},       {"ROCK", 17}, {"Rock & Roll", 78},
      {"", kNoGenre}, {"149", {}}, {"-1", {}},   {"Rockabilly", {}}, {"17x", {}},  {"99999999999", {}},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(g.find(text), expected) << text;
  EXPECT_EQ(g.name(17), "Rock");
  // A number just past either end gives an empty name, so callers can pass a genre number read
  // from a file without checking it first.
  EXPECT_EQ(g.name(149), "");
  EXPECT_EQ(g.name(-1), "");
}

// Every field gets a value unlike its default, so a merge that drops one is noticed. Genre 17 is
// "Rock" in genres(), which the JSON and text tests rely on.
Id3v1Fields someV1() {
  Id3v1Fields f;
  f.track = 4;
  f.title = "Old title";
  f.artist = "Old artist";
  f.album = "Old album";
  f.year = "1999";
  f.genre = 17;
  f.comment = "Old comment";
  return f;
}

TEST(TagMerge, V1KeepsWhatIsNotGiven) {
  TagEdits e;
  e.title = "New";
  // An empty string counts as given and clears the comment, while the artist, which is not set in
  // the edits, stays "Old artist".
  e.comment = "";
  e.composer = "ignored by v1";
  // The third argument is the genre number already looked up; std::nullopt leaves the old 17 in
  // place.
  Id3v1Fields f = mergeV1(someV1(), e, std::nullopt);
  EXPECT_EQ(f.title, "New");
  EXPECT_EQ(f.comment, "");
  EXPECT_EQ(f.artist, "Old artist");
  EXPECT_EQ(f.album, "Old album");
  EXPECT_EQ(f.year, "1999");
  EXPECT_EQ(f.track, 4);
  EXPECT_EQ(f.genre, 17);
}

TEST(TagMerge, V1TrackAndGenre) {
  TagEdits e;
  // ID3v1 holds the track as a number, so only the part before the slash is kept: "9/12" gives 9.
  // The empty text below gives 0, which stands for no track.
  e.track = "9/12";
  e.genre = "Blues";  // resolved by the caller
  // 0 is a real genre, Blues, so the merge must test whether a number is present and not whether
  // it is nonzero.
  Id3v1Fields f = mergeV1(someV1(), e, 0);
  EXPECT_EQ(f.track, 9);
  EXPECT_EQ(f.genre, 0);
  e.track = "";
  EXPECT_EQ(mergeV1(someV1(), e, 0).track, 0);
}

TEST(TagMerge, FileWithoutV1StartsEmptyWithNoGenre) {
  TagEdits e;
  e.artist = "A";
  Id3v1Fields f = mergeV1(Id3v1Fields{}, e, std::nullopt);
  // A fresh tag must not start with genre 0, because that would label the file as Blues.
  EXPECT_EQ(f.genre, kNoGenre);
  EXPECT_EQ(f.track, 0);
  EXPECT_EQ(f.title, "");
  EXPECT_EQ(f.artist, "A");
}

TEST(TagMerge, V2EveryFieldAndOnlyThoseGiven) {
  Id3v2Fields current;
  current.title = "T";
  current.composer = "C";
  current.url = "U";
  TagEdits e;
  e.track = "3/12";
  e.genre = "Synthwave";
  e.originalArtist = "OA";
  e.copyright = "(c)";
  e.encodedBy = "vek";
  // As with ID3v1, an empty text clears the field, while the title and composer, which are not
  // given, survive. Track and genre are free text here, so "3/12" keeps its total and the genre
  // needs no number.
  e.url = "";
  Id3v2Fields f = mergeV2(current, e);
  EXPECT_EQ(f.title, "T");
  EXPECT_EQ(f.composer, "C");
  EXPECT_EQ(f.url, "");
  EXPECT_EQ(f.track, "3/12");
  EXPECT_EQ(f.genre, "Synthwave");
  EXPECT_EQ(f.originalArtist, "OA");
  EXPECT_EQ(f.copyright, "(c)");
  EXPECT_EQ(f.encodedBy, "vek");
}

TEST(TagMerge, V1TruncationWarnings) {
  Id3v1Fields f;
  f.title = std::string(30, 'x');    // fits
  f.artist = std::string(31, 'x');   // cut
  f.year = "12345";                  // cut
  f.comment = std::string(29, 'c');  // fits without a track
  // The two warnings are for the artist, 31 characters against 30, and the year, 5 against 4.
  EXPECT_EQ(v1Truncations(f).size(), 2u);
  // A track number takes two bytes from the ID3v1 comment, so its limit falls from 30 to 28 and
  // the 29 characters no longer fit. That adds a third warning, which comes after those for the
  // artist and year, hence w[2] below.
  f.track = 1;  // now 28 characters
  auto w = v1Truncations(f);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NE(w[2].find("comment keeps its first 28"), std::string::npos) << w[2];
  Id3v1Fields accents;
  // The limit counts characters and not UTF-8 bytes: 30 two-byte characters fit although they take
  // 60 bytes here.
  for (int i = 0; i < 30; ++i) accents.title += "\xC3\xA9";  // 30 characters, 60 bytes
  EXPECT_TRUE(v1Truncations(accents).empty());
}

// Tag texts and the code page: under UTF-8 only the ID3v1 trailer lacks
// characters; under a single-byte page vek refuses what it is asked to set
// and warns about unasked ID3v2 fields that cannot keep their text.
TEST(TagText, CodePageChecks) {
  // Of these two edits, ISO-8859-1 can hold the title's accent but not the album's character, so
  // the refusal further down has to name --album.
  TagEdits edits;
  edits.title = "Caf\xC3\xA9";
  edits.album = "\xE6\x9D\xB1";
  Id3v1Fields v1;
  // The CJK character is the 31st, beyond what the trailer keeps, so it must not cause a
  // substitution warning as well.
  v1.title = std::string(30, 'a') + "\xE6\x9D\xB1";  // cut before the CJK character
  v1.artist = "\xC3\x86r\xC3\xB8";
  v1.comment = "ok \xF0\x9F\x98\x80";
  Id3v2Fields whole;
  whole.artist = "\xE6\x9D\xB1";
  whole.album = "\xE6\x9D\xB1";  // being set: no warning
  whole.url = "http://a/";
  {
    // The inner block ends this setting before the next ScopedEnv names ISO-8859-1, so the two
    // pages do not overlap.
    test::ScopedEnv page("VEK_ANSI_CODEPAGE", nullptr);
    EXPECT_EQ(unexpressibleEdit(edits), std::nullopt);
    const auto substituted = v1Substitutions(v1);
    ASSERT_EQ(substituted.size(), 1u);
    EXPECT_NE(substituted[0].find("the ID3v1 comment holds '\xF0\x9F\x98\x80' (U+1F600)"), std::string::npos)
        << substituted[0];
    EXPECT_TRUE(v2Losses(whole, edits).empty());
  }
  test::ScopedEnv page("VEK_ANSI_CODEPAGE", "ISO-8859-1");
  const auto refused = unexpressibleEdit(edits);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("--album holds '\xE6\x9D\xB1' (U+6771)"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("ISO-8859-1"), std::string::npos) << *refused;
  // The same fields that gave a warning above give none under the single-byte page.
  EXPECT_TRUE(v1Substitutions(v1).empty());
  // Only the artist is reported: the album is being replaced by the edits, and the URL is plain
  // ASCII.
  const auto losses = v2Losses(whole, edits);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_NE(losses[0].find("the ID3v2 artist holds"), std::string::npos) << losses[0];
}

TEST(TagJson, ShapeOrderAndTypes) {
  Id3v2Fields v2;
  v2.title = "Titel \xC3\xA9";
  v2.track = "3";
  // Comparing the whole dump fixes the key order as well as the types: Track is a number in ID3v1
  // and a string in ID3v2. Empty ID3v2 fields stay as "", whereas a missing tag becomes null. The
  // expected text spells the accent directly, so this source has to stay UTF-8.
  EXPECT_EQ(tagsToJson(someV1(), v2, genres()).dump(),
            R"({"id3v1":{"Track":4,"Title":"Old title","Artist":"Old artist","Album":"Old album",)"
            R"("Year":"1999","Genre":17,"GenreName":"Rock","Comment":"Old comment"},)"
            R"("id3v2":{"Track":"3","Title":"Titel é","Artist":"","Album":"","Year":"","Genre":"",)"
            R"("Comment":"","EncodedBy":"","URL":"","Copyright":"","OriginalArtist":"","Composer":""}})");
  EXPECT_EQ(tagsToJson(std::nullopt, std::nullopt, genres()).dump(), R"({"id3v1":null,"id3v2":null})");
}

TEST(TagText, ListsOnlyFieldsWithText) {
  Id3v1Fields v1;
  // Trailing padding is trimmed, and a field of blanks alone, like the artist, is left out. The
  // unset track and genre get no line either.
  v1.title = "Four                          ";  // padding from the file
  v1.artist = "   ";
  Id3v2Fields v2;
  v2.composer = "Someone";
  EXPECT_EQ(tagsToText(v1, v2, genres()),
            "ID3v1 tag:\n"
            "  Title            Four\n"
            "ID3v2 tag:\n"
            "  Composer         Someone\n");
  EXPECT_EQ(tagsToText(someV1(), std::nullopt, genres()),
            "ID3v1 tag:\n"
            "  Title            Old title\n"
            "  Artist           Old artist\n"
            "  Album            Old album\n"
            "  Year             1999\n"
            "  Track            4\n"
            "  Genre            Rock (17)\n"
            "  Comment          Old comment\n"
            "No ID3v2 tag.\n");
  // A tag that is present but blank is reported differently from a missing one, which reads "No
  // ID3v2 tag."
  EXPECT_EQ(tagsToText(Id3v1Fields{}, Id3v2Fields{}, genres()),
            "ID3v1 tag:\n  (no field holds text)\nID3v2 tag:\n  (no field holds text)\n");
}

TEST(TagResults, NoTagIsNotAFailure) {
  // The same number means different things for different methods, so the method has to be part of
  // the decision.
  EXPECT_TRUE(isNoTag(TagMethod::ReadV1, 2));
  EXPECT_TRUE(isNoTag(TagMethod::ReadV1, 3));
  EXPECT_FALSE(isNoTag(TagMethod::ReadV1, 1));
  EXPECT_TRUE(isNoTag(TagMethod::ReadV2, 2));
  EXPECT_FALSE(isNoTag(TagMethod::ReadV2, 3));  // damaged: reported
  EXPECT_FALSE(isNoTag(TagMethod::WriteV1, 2));
  EXPECT_TRUE(isNoTag(TagMethod::RemoveV1, 3));  // too short to hold one
  EXPECT_FALSE(isNoTag(TagMethod::WriteV1, 3));  // a tag cannot be put there
  EXPECT_FALSE(isNoTag(TagMethod::RemoveV1, 2));
}

TEST(TagResults, EveryKnownCodeHasItsOwnMessage) {
  const std::pair<TagMethod, std::vector<int32_t>> known[] = {
      {TagMethod::ReadV1, {1, 2, 3}},
      {TagMethod::WriteV1, {1, 2, 3, 4}},
      {TagMethod::RemoveV1, {1, 3, 4}},
      {TagMethod::ReadV2, {1, 2, 3}},
      {TagMethod::WriteV2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {TagMethod::RemoveV2, {1, 2, 3, 5, 6, 7}},
  };
  for (const auto& [method, codes] : known) {
    // 99 is in none of the lists above, so it brings out the general message; the loop then checks
    // that known codes do not fall through to that wording.
    std::string unknown = tagResultMessage(method, 99, "f.mp3");
    EXPECT_NE(unknown.find("code 99"), std::string::npos);
    for (int32_t code : codes) {
      std::string m = tagResultMessage(method, code, "f.mp3");
      EXPECT_EQ(m.find("failed with code"), std::string::npos) << static_cast<int>(method) << " " << code;
      EXPECT_NE(m.find("'f.mp3'"), std::string::npos) << m;
    }
  }
  EXPECT_NE(tagResultMessage(TagMethod::WriteV1, 4, "f.mp3").find("read-only"), std::string::npos);
  // A damaged header may be one whose size cannot be trusted, which removal
  // refuses too: no message sends the user there.
  EXPECT_EQ(tagResultMessage(TagMethod::ReadV2, 3, "f.mp3").find("remove"), std::string::npos);
  EXPECT_NE(tagResultMessage(TagMethod::RemoveV2, 3, "f.mp3").find("unchanged"), std::string::npos);
}

}  // namespace
}  // namespace vek::cli
