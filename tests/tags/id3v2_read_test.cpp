// Reading ID3v2 tags through the tag commands: the extraction of each payload
// kind, the store's life, header results, and hand-made tags in UTF-16,
// ID3v2.4 and other shapes that common tools write.
#include <cctype>
#include <map>

#include "engine/tags/counted_alloc.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

// Takes a snapshot of the whole store under the field names of kV2Fields, so that a comparison
// also catches text in a field that should be empty.
std::map<std::string, std::string> readAllFields() {
  std::map<std::string, std::string> fields;
  for (const auto& field : kV2Fields) fields[field] = fetchV2(field);
  return fields;
}

// Gives each test its own folder and ends it with an empty tag store. The store belongs to the
// module and outlives the fixture object, so texts left by one test would otherwise show up in the
// next.
class Id3v2Read : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so the store is emptied even when a test stops early. A
  // result other than 0 fails the test that left the buffers.
  void TearDown() override { EXPECT_EQ(tagCall("v2cleanup"), 0) << "counted buffers left"; }

  // Writes `bytes` as a file and loads it with "getid3v2".
  int32_t load(const Bytes& bytes) {
    // The same file name is used for every load, so a second load in one test replaces the first
    // file.
    writeFile(dir_.file("t.mp3"), bytes);
    return tagCall("getid3v2", dir_.windows("t.mp3"));
  }
  int32_t loadFixture(const std::string& name) { return load(readFile(fixturePath(name))); }

  TempDir dir_;
};

// Depends on earlier tests having emptied the store, since nothing is loaded or cleaned here
// first. Size and text are asked for separately because they are separate commands.
TEST_F(Id3v2Read, FetchBeforeAnyReadGivesEmptyTextsAndSize0) {
  for (const auto& field : kV2Fields) {
    EXPECT_EQ(tagCall("v2" + field + "size"), 0) << field;
    EXPECT_EQ(tagFetch("v2" + field), "") << field;
  }
}

// One frame and the text expected from it. The body starts after the frame header, so its first
// byte is the encoding; the text is in UTF-8, the default code page.
struct ExtractCase {
  const char* name;
  const char* id;
  Bytes body;
  const char* field;
  std::string text;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

// Takes only the parameter interface as its second base: Id3v2Read is already a ::testing::Test,
// and TestWithParam would bring in that base a second time.
class Id3v2Extract : public Id3v2Read, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(Id3v2Extract, FieldText) {
  const ExtractCase& c = GetParam();
  ASSERT_EQ(load(tagOf(3, frame23(c.id, c.body), 10) + audioBytes()), 0);
  EXPECT_EQ(fetchV2(c.field), c.text);
  // A lower bound only: a caller that allocates by the reported size must have room for the whole
  // text, while a larger size is accepted.
  EXPECT_GE(tagCall(std::string("v2") + c.field + "size"), static_cast<int32_t>(c.text.size()));
}

// The first body byte selects the encoding: 0 ISO-8859-1, 1 UTF-16 with a byte order mark, 2
// UTF-16 big-endian without one, 3 UTF-8. A comment has a three-letter language and a description
// before its text, so without the description's end the text counts as empty. A URL is ISO-8859-1
// even when its description is UTF-16. Lengths are given explicitly because the literals hold
// zeros: "\0Album\0rest" is 1 + 5 + 1 + 4 = 11 bytes.
INSTANTIATE_TEST_SUITE_P(
    PayloadKinds, Id3v2Extract,
    ::testing::Values(
        ExtractCase{"TextOnlyEncodingByte", "TIT2", {0}, "Title", ""},
        ExtractCase{"TextStopsAtZero", "TALB", bytesOf(std::string("\0Album\0rest", 11)), "Album", "Album"},
        ExtractCase{"CommentWithDescription", "COMM", bytesOf(std::string("\0engdesc\0hello", 14)), "Comment", "hello"},
        ExtractCase{"CommentWithoutDescriptionEnd", "COMM", bytesOf(std::string("\0engdeschello", 13)), "Comment", ""},
        ExtractCase{"CommentOfFiveBytes", "COMM", bytesOf(std::string("\0eng\0", 5)), "Comment", ""},
        ExtractCase{"UrlAfterEmptyDescription", "WXXX", bytesOf(std::string("\0\0http://a.example/", 20)), "URL",
                    "http://a.example/"},
        ExtractCase{"UrlOfTwoBytes", "WXXX", {0, 0x41}, "URL", ""},
        ExtractCase{"UrlAfterDescription", "WXXX", bytesOf(std::string("\0home\0http://b/", 15)), "URL", "http://b/"},
        ExtractCase{"Utf16TextToAnsi", "TIT2", Bytes{1, 0xFF, 0xFE, 'G', 0, 0xFC, 0, 0, 0}, "Title", "G\xC3\xBC"},
        ExtractCase{"Utf16BigEndianBom", "TPE1", Bytes{1, 0xFE, 0xFF, 0, 'Z', 0, 0xE9}, "Artist", "Z\xC3\xA9"},
        // Under UTF-8 nothing is lost: '€' and a surrogate pair (U+1F600).
        ExtractCase{"Utf16BeyondLatin1", "TIT2", Bytes{1, 0xFF, 0xFE, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}, "Title",
                    "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        ExtractCase{"Latin1TextToUtf8", "TIT2", Bytes{0, 'G', 0xFC}, "Title", "G\xC3\xBC"},
        ExtractCase{"Utf8Text", "TCOM", Bytes{3, 'C', 0xC3, 0xA9, 'o'}, "Composer", "C\xC3\xA9o"},
        ExtractCase{"Utf16BeText", "TOPE", Bytes{2, 0, 'O', 0, 0xD8}, "OriginalArtist", "O\xC3\x98"},
        ExtractCase{"Utf16CommentEachStringItsBom", "COMM",
                    Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFE, 0xFF, 0, 'h', 0, 'i'}, "Comment", "hi"},
        ExtractCase{"Utf16UrlDescriptionThenLatin1Url", "WXXX",
                    Bytes{1, 0xFF, 0xFE, 'd', 0, 0, 0, 'h', 't', 't', 'p', ':', '/', '/', 0xE9}, "URL",
                    "http://\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Id3v2Read, CleanupEmptiesEveryField) {
  ASSERT_EQ(loadFixture("v23-utf16-bom.mp3"), 0);
  // Without a title here, the checks for empty fields below would pass even if the cleanup did
  // nothing.
  ASSERT_NE(fetchV2("Title"), "");
  EXPECT_EQ(tagCall("v2cleanup"), 0);
  for (const auto& field : kV2Fields) {
    EXPECT_EQ(tagFetch("v2" + field), "") << field;
    EXPECT_EQ(tagCall("v2" + field + "size"), 0) << field;
  }
}

// The new tag has a title but no genre, which covers both ways an old text must go: replaced by a
// new one, and dropped because the tag has no frame for it.
TEST_F(Id3v2Read, ReadReplacesTextsLeftFromEarlierCommands) {
  tagCall("wv2Genre", std::string("left over"));
  tagCall("wv2Title", std::string("old title"));
  ASSERT_EQ(load(tagOf(3, frame23("TIT2", bytesOf(std::string("\0New", 4))), 10) + audioBytes()), 0);
  EXPECT_EQ(fetchV2("Title"), "New");
  EXPECT_EQ(fetchV2("Genre"), "");
  EXPECT_EQ(tagCall("v2cleanup"), 0);
  // Shows that the buffers of the replaced texts were released as well, not just those the store
  // held at the end.
  EXPECT_EQ(tags::nalloc(), 0);
}

struct HeaderCase {
  const char* name;
  Bytes file;
  int32_t result;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class Id3v2Header : public Id3v2Read, public ::testing::WithParamInterface<HeaderCase> {};

// A stale title is stored first so that a refused tag can be seen to empty the store. This differs
// from "getid3v1", whose failed reads keep the earlier fields.
TEST_P(Id3v2Header, Result) {
  tagCall("wv2Title", std::string("stale"));
  EXPECT_EQ(load(GetParam().file), GetParam().result);
  EXPECT_EQ(fetchV2("Title"), GetParam().result == 0 ? "T" : "");
}

// Twelve bytes: a 10-byte frame header, the encoding byte and "T".
const Bytes kTitleFrame = frame23("TIT2", bytesOf(std::string("\0T", 2)));

// Works on its own copy of the tag. In the 10-byte tag header, byte 3 is the major version, byte 5
// the flags and bytes 6 to 9 the size; the index is not checked against the length.
Bytes withHeaderByte(Bytes tag, std::size_t at, uint8_t value) {
  tag[at] = value;
  return tag;
}

// Result 2 stands for no tag that can be read, which includes versions 2.2 and 2.5; result 3 for a
// tag that is recognised but has a bad header. Size bytes carry seven bits each, so 0x80 is
// invalid in one. Flag 0x10 is refused in version 2.3, 0x08 in 2.4. The extended header claims 100
// bytes where the tag holds only 16.
INSTANTIATE_TEST_SUITE_P(
    Results, Id3v2Header,
    ::testing::Values(
        HeaderCase{"Plain23", tagOf(3, kTitleFrame, 10) + audioBytes(), 0}, HeaderCase{"NoTag", audioBytes(), 2},
        HeaderCase{"EmptyFile", {}, 2}, HeaderCase{"ShorterThanHeader", bytesOf("ID3\x03"), 2},
        HeaderCase{"Version22", readFile(fixturePath("v22-tag.mp3")), 2},
        HeaderCase{"Version25", withHeaderByte(tagOf(3, kTitleFrame), 3, 5) + audioBytes(), 2},
        HeaderCase{"SizeByteTopBitSet", withHeaderByte(tagOf(3, kTitleFrame), 8, 0x80) + audioBytes(), 3},
        HeaderCase{"TagIsTheWholeFile", tagOf(3, kTitleFrame, 20), 0},
        HeaderCase{"TagLongerThanFileByOne",
                   [] {
                     // The header announces 12 + 20 = 32 bytes after itself, but once the last one
                     // is gone only 31 follow. The case before it, with all 32, is accepted.
                     Bytes t = tagOf(3, kTitleFrame, 20);
                     t.pop_back();
                     return t;
                   }(),
                   3},
        HeaderCase{"FlagUndefinedIn23", withHeaderByte(tagOf(3, kTitleFrame), 5, 0x10) + audioBytes(), 3},
        HeaderCase{"FlagUndefinedIn24",
                   withHeaderByte(tagOf(4, frame24("TIT2", bytesOf(std::string("\0T", 2)))), 5, 0x08) + audioBytes(),
                   3},
        HeaderCase{"ExtendedHeaderPastTag", tagOf(3, be32(100) + kTitleFrame, 0, 0x40) + audioBytes(), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Id3v2Read, MissingFileIs1) { EXPECT_EQ(tagCall("getid3v2", dir_.windows("missing.mp3")), 1); }

TEST_F(Id3v2Read, FirstOfRepeatedFramesAndStopAtOverrunningFrame) {
  // The album frame is put together by hand because its size field must be wrong: it claims 1000
  // bytes and has 6. The year literal is split since "\02000" would be read as the octal escape
  // \020 followed by "00".
  const Bytes frames = frame23("TIT2", bytesOf(std::string("\0First", 6))) +
                       frame23("TIT2", bytesOf(std::string("\0Second", 7))) +
                       frame23("TPE1", bytesOf(std::string("\0Artist", 7))) + bytesOf("TALB") + be32(1000) +
                       Bytes{0, 0} + bytesOf(std::string("\0Album", 6)) +
                       frame23("TYER", bytesOf(std::string("\0"
                                                           "2000",
                                                           5)));
  // With 2000 audio bytes behind the tag, the claimed 1000 bytes do exist in the file. The frame
  // must therefore be measured against the end of the tag, not of the file.
  ASSERT_EQ(load(tagOf(3, frames, 10) + audioBytes(2000)), 0);
  EXPECT_EQ(fetchV2("Title"), "First");
  EXPECT_EQ(fetchV2("Artist"), "Artist");
  // The album frame runs past the tag: the tag ends there.
  EXPECT_EQ(fetchV2("Album"), "");
  // The year frame is well formed, yet it is not searched for once the walk has stopped.
  EXPECT_EQ(fetchV2("Year"), "");
}

TEST_F(Id3v2Read, StopsAtPadding) {
  // Twenty zeros are as long as two frame headers, so a walk that took them for empty frames would
  // land exactly on the artist frame and read it.
  const Bytes frames = frame23("TIT2", bytesOf(std::string("\0T", 2))) + Bytes(20, 0) +
                       frame23("TPE1", bytesOf(std::string("\0hidden", 7)));
  ASSERT_EQ(load(tagOf(3, frames) + audioBytes()), 0);
  EXPECT_EQ(fetchV2("Title"), "T");
  EXPECT_EQ(fetchV2("Artist"), "");
}

struct FixtureCase {
  const char* fixture;
  std::map<std::string, std::string> fields;  // the others must be empty
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.fixture; }

class Id3v2Fixture : public Id3v2Read, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(Id3v2Fixture, ReadsAsItsText) {
  ASSERT_EQ(loadFixture(GetParam().fixture), 0);
  auto expected = GetParam().fields;
  // Adds an empty text only for the fields the case leaves out; those it names keep their values.
  for (const auto& field : kV2Fields) expected.try_emplace(field, "");
  EXPECT_EQ(readAllFields(), expected);
}

// Texts in the default ANSI code page, UTF-8.
INSTANTIATE_TEST_SUITE_P(HandMade, Id3v2Fixture,
                         ::testing::Values(FixtureCase{"v23-utf16-bom.mp3",
                                                       {{"Title",
                                                         "Gr\xC3\xBC\xC3\x9F"
                                                         "e"},
                                                        {"Artist",
                                                         "\xC3\x86r\xC3\xB8 \xC3\x9Cn\xC3\xAF"
                                                         "c\xC3\xB8"
                                                         "d\xC3\xA9"},
                                                        {"Comment", "Comment \xE2\x82\xACuro"},
                                                        {"URL", "http://example.org/"},
                                                        {"Track", "7/12"}}},
                                           FixtureCase{"v24-utf8-synchsafe.mp3",
                                                       {{"Title", "Caf\xC3\xA9 del Mar"},
                                                        {"Album",
                                                         [] {
                                                           // Seven bytes of UTF-8 forty times over make 280
                                                           // bytes. Above 127 a synchsafe size and a plain one
                                                           // are stored as different bytes, so a wrong reading
                                                           // of the size would not give this text. The space at
                                                           // the end belongs to it.
                                                           std::string s;
                                                           for (int i = 0; i < 40; ++i) s += "\xC3\x85lbum ";
                                                           return s;
                                                         }()},
                                                        {"Artist", "Zo\xC3\xAB"},
                                                        {"Year", "2004-05-06"}}},
                                           FixtureCase{"v24-unsync-dli.mp3",
                                                       {{"Title",
                                                         "a\xC3\xBF\xC3\xA0"
                                                         "b"},
                                                        {"Artist", "Plain Artist"}}},
                                           FixtureCase{"v23-unsync-exthdr.mp3",
                                                       {{"Title",
                                                         "a\xC3\xBF\xC3\xA0"
                                                         "b"},
                                                        {"Artist", "Unsynced"}}},
                                           FixtureCase{"v24-plain-sizes.mp3",
                                                       {{"Album", std::string(129, 'A')},
                                                        {"Composer",
                                                         [] {
                                                           std::string s;
                                                           for (int i = 0; i < 13; ++i) s += "Long composer name, ";
                                                           // Thirteen repeats of 20 bytes make 260, cut here to
                                                           // 255.
                                                           return s.substr(0, 255);
                                                         }()},
                                                        {"Title", "Plain Sized"}}}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "v23-utf16-bom.mp3" becomes "v23_utf16_bom". The loop ends at the
                           // first dot and needs one in every fixture name.
                           std::string name;
                           for (const char* p = info.param.fixture; *p != '.'; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

// Under a single-byte page each text is turned into the page: ISO-8859-1
// bytes and UTF-16 alike, what the page lacks as '?'.
TEST_F(Id3v2Read, SingleBytePageGetsThePageBytes) {
  // Must be in place before the load and stay until the last fetch; it goes out of scope before
  // TearDown runs.
  ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  const Bytes frames = frame23("TIT2", Bytes{1, 0xFF, 0xFE, 0x1F, 0x04, 0x3D, 0xD8, 0x00, 0xDE}) +  // П😀
                       frame23("TPE1", Bytes{0, 'Z', 0xE9}) +                                       // Zé
                       frame23("TALB", Bytes{3, 0xD0, 0x9F});                                       // П
  ASSERT_EQ(load(tagOf(3, frames, 10) + audioBytes()), 0);
  // U+041F is byte 0xCF in CP1251. The surrogate pair counts as one character and gives a single
  // '?', not two.
  EXPECT_EQ(fetchV2("Title"), "\xCF?");
  // Byte 0xE9 is a valid CP1251 letter, but a different one from the é that ISO-8859-1 means by
  // it. The '?' shows that the text was converted, not copied.
  EXPECT_EQ(fetchV2("Artist"), "Z?");
  EXPECT_EQ(fetchV2("Album"), "\xCF");
}

TEST_F(Id3v2Read, Version24YearFrameWinsOverRecordingTime) {
  // The recording time comes first, so this also shows that the rule that the first of repeated
  // frames counts does not extend to two different frames for the same field.
  const Bytes frames = frame24("TDRC", bytesOf(std::string("\0"
                                                           "2004-05-06",
                                                           11))) +
                       frame24("TYER", bytesOf(std::string("\0"
                                                           "1999",
                                                           5)));
  ASSERT_EQ(load(tagOf(4, frames, 10) + audioBytes()), 0);
  EXPECT_EQ(fetchV2("Year"), "1999");
}

// The walk ends where no more than a frame header is left, as the writer's
// does: an empty "TYER" there is not read and the recording time stays the
// year; with a byte after it, it is read and wins.
TEST_F(Id3v2Read, EmptyFrameEndingTheTagIsNotRead) {
  // The first frame takes 10 + 5 = 15 bytes, which leaves exactly the 10 bytes of the second
  // frame's header.
  const Bytes frames = frame24("TDRC", bytesOf(std::string("\0"
                                                           "2004",
                                                           5))) +
                       frame24("TYER", {});
  ASSERT_EQ(load(tagOf(4, frames) + audioBytes()), 0);
  EXPECT_EQ(fetchV2("Year"), "2004");
  // One more byte leaves 11 at the second frame, enough for the walk to read it. No cleanup is
  // needed in between, since a read replaces the whole store.
  ASSERT_EQ(load(tagOf(4, frames, 1) + audioBytes()), 0);
  // The year frame wins even though it has no text, so the field is empty rather than "2004".
  EXPECT_EQ(fetchV2("Year"), "");
}

}  // namespace
}  // namespace vek::test
