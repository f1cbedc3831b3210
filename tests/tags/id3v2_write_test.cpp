// Writing and removing ID3v2 tags through the tag commands, on real files in
// a temporary folder: the exact bytes written, the walk of an old tag, every
// result code, the temporary folder, round trips, and failing file
// operations (the target is the old file or the new one, never a mix).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "engine/tags/counted_alloc.h"
#include "platform/sys_calls.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

using Fields = std::map<std::string, std::string>;

// The from-scratch order of the frames, with the field each carries.
const std::vector<std::pair<std::string, std::string>> kScratchOrder = {
    {"TENC", "EncodedBy"}, {"WXXX", "URL"},   {"TCOP", "Copyright"}, {"TOPE", "OriginalArtist"},
    {"TCOM", "Composer"},  {"TCON", "Genre"}, {"TRCK", "Track"},     {"COMM", "Comment"},
    {"TYER", "Year"},      {"TALB", "Album"}, {"TPE1", "Artist"},    {"TIT2", "Title"}};

std::string fieldOf(const std::string& id) {
  for (const auto& [frameId, field] : kScratchOrder) {
    if (frameId == id) return field;
  }
  return {};
}

std::string textOf(const Fields& fields, const std::string& field) {
  auto it = fields.find(field);
  return it == fields.end() ? std::string() : it->second;
}

// A managed frame as written.
Bytes managed(const std::string& id, const Fields& fields) {
  const Bytes prefix = id == "WXXX" ? Bytes{0, 0} : id == "COMM" ? Bytes{0, 0, 0, 0, 0} : Bytes{0};
  return frame23(id, prefix + bytesOf(textOf(fields, fieldOf(id))), id == "TENC" ? 0x40 : 0);
}

// The managed frames in from-scratch order, leaving out those in `skip`.
Bytes scratchFrames(const Fields& fields, const std::set<std::string>& skip = {}) {
  Bytes out;
  for (const auto& [id, field] : kScratchOrder) {
    if (!skip.count(id)) out = out + managed(id, fields);
  }
  return out;
}

// The from-scratch frames of a store that holds one text, whose frame as
// written is `frame`.
Bytes scratchWith(const std::string& id, const Bytes& frame) {
  Bytes out;
  for (const auto& [scratchId, field] : kScratchOrder) out = out + (scratchId == id ? frame : managed(scratchId, {}));
  return out;
}

// A tag as written: header, frames, ten bytes of padding.
Bytes newTag(const Bytes& frames) { return tagOf(3, frames, 10); }

Bytes utf16(std::u16string_view text) {
  Bytes out{0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// The stand-in audio of the fixtures.
Bytes fixtureAudio() {
  Bytes b = Bytes{0xFF, 0xFB, 0x90, 0x00} + bytesOf("AUDIO");
  for (uint8_t i = 0; i < 32; ++i) b.push_back(i);
  return b;
}

// Write_ID3_v2_tag's sequence of commands.
int32_t writeV2(const std::string& tempFolder, const std::string& target, const Fields& fields) {
  tagCall("definetempfolder", tempFolder);
  tagCall("v2cleanup");
  for (const auto& field : kV2Fields) tagCall("wv2" + field, textOf(fields, field));
  const int32_t result = tagCall("setid3v2", target);
  EXPECT_EQ(tagCall("v2cleanup"), 0) << "counted buffers left";
  return result;
}

// Remove_ID3V2_tag's sequence.
int32_t removeV2(const std::string& tempFolder, const std::string& target) {
  tagCall("definetempfolder", tempFolder);
  return tagCall("remove_id3v2_tag", target);
}

class Id3v2Write : public ::testing::Test {
 protected:
  Id3v2Write() { std::filesystem::create_directory(deploy()); }
  std::string deploy() const { return dir_.file("deploy"); }
  std::string deployWindows() const { return dir_.windows("deploy") + "\\"; }
  std::string target() const { return dir_.file("song.mp3"); }
  std::string targetWindows() const { return dir_.windows("song.mp3"); }
  int32_t write(const Fields& fields) { return writeV2(deployWindows(), targetWindows(), fields); }
  int32_t remove() { return removeV2(deployWindows(), targetWindows()); }
  void expectNoTempLeft() { EXPECT_EQ(filesIn(deploy()), std::vector<std::string>{}); }

  TempDir dir_;
};

struct WriteCase {
  const char* name;
  Bytes file;
  Fields fields;
  int32_t result;
  std::optional<Bytes> after;  // nullopt: unchanged
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class Id3v2WriteBytes : public Id3v2Write, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Id3v2WriteBytes, ExactFile) {
  const WriteCase& c = GetParam();
  writeFile(target(), c.file);
  EXPECT_EQ(write(c.fields), c.result);
  EXPECT_EQ(readFile(target()), c.after.value_or(c.file));
  expectNoTempLeft();
}

const Bytes kAudio = audioBytes(3000);

std::vector<WriteCase> writeCases() {
  // Twelve empty fields: ten text frames of 11 bytes, WXXX of 12, COMM of 15,
  // in the from-scratch order, spelled out byte by byte.
  Bytes emptyFrames;
  for (const char* id :
       {"TENC", "WXXX", "TCOP", "TOPE", "TCOM", "TCON", "TRCK", "COMM", "TYER", "TALB", "TPE1", "TIT2"}) {
    const std::string s(id);
    const Bytes body = s == "WXXX" ? Bytes{0, 0} : s == "COMM" ? Bytes{0, 0, 0, 0, 0} : Bytes{0};
    emptyFrames = emptyFrames + bytesOf(s) + Bytes{0, 0, 0, static_cast<uint8_t>(body.size())} +
                  Bytes{static_cast<uint8_t>(s == "TENC" ? 0x40 : 0x00), 0x00} + body;
  }
  const Bytes emptyTag = Bytes{'I', 'D', '3', 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x13} + emptyFrames + Bytes(10, 0);

  const Fields hello{{"Title", "Hello"}};
  const Bytes helloTitle = {'T', 'I', 'T', '2', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 'H', 'e', 'l', 'l', 'o'};
  const Fields lame{{"EncodedBy", "LAME"}};
  const Bytes lameEncoder = {'T', 'E', 'N', 'C', 0x00, 0x00, 0x00, 0x05, 0x40, 0x00, 0x00, 'L', 'A', 'M', 'E'};

  const Fields all{
      {"Composer", "Composer"}, {"OriginalArtist", "Original"}, {"Copyright", "(c) 2024"}, {"URL", "http://u.example/"},
      {"EncodedBy", "Enc"},     {"Comment", "Comment"},         {"Genre", "Jazz"},         {"Year", "2024"},
      {"Album", "Album"},       {"Artist", "Artist"},           {"Title", "Title"},        {"Track", "3/9"}};

  const Bytes unmanagedBody = bytesOf(std::string("\0owner\0data", 11));
  const Bytes oldTitle = frame23("TIT2", bytesOf(std::string("\0Old title", 10)));

  Bytes damagedFrames = oldTitle + bytesOf("XXXX") + be32(0x00FFFFFF) + Bytes{0, 0} + Bytes{0x55} +
                        frame23("TPE1", bytesOf(std::string("\0Old artist", 11))) +
                        frame23("KEEP", bytesOf(std::string("\0dropped", 8)));

  Bytes v24Fixture = readFile(fixturePath("v24-utf8-synchsafe.mp3"));
  Bytes apic = Bytes{1} + bytesOf(std::string("image/png\0\x03", 11)) + utf16(u"Hülle") + Bytes{0, 0} +
               Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 200; ++i) apic.push_back(static_cast<uint8_t>(i));
  const Fields newTitle{{"Title", "New"}};

  // Texts in the default code page, UTF-8: what ISO-8859-1 holds is written
  // as encoding 0 byte for byte, anything else as UTF-16 with byte order mark.
  const auto one = [&](const char* id, const char* field, const std::string& text, const Bytes& body) {
    return WriteCase{"", kAudio, {{field, text}}, 0, newTag(scratchWith(id, frame23(id, body))) + kAudio};
  };
  auto named = [](WriteCase c, const char* name) {
    c.name = name;
    return c;
  };

  return {
      named(one("TIT2", "Title", "Caf\xC3\xA9", Bytes{0, 'C', 'a', 'f', 0xE9}), "Latin1TextIsEncoding0"),
      named(one("TIT2", "Title", "Caf\xE9", Bytes{0, 'C', 'a', 'f', 0xE9}), "ByteNotUtf8IsItsLatin1Character"),
      named(one("TPE1", "Artist", "\xE6\x9D\xB1\xE4\xBA\xAC", Bytes{1, 0xFF, 0xFE, 0x71, 0x67, 0xAC, 0x4E}),
            "CjkTextIsUtf16WithBom"),
      named(one("TALB", "Album", "\xD0\x9F\xC3\xA9", Bytes{1, 0xFF, 0xFE, 0x1F, 0x04, 0xE9, 0x00}),
            "CyrillicTextIsUtf16WithBom"),
      named(one("COMM", "Comment", "\xF0\x9F\x98\x80",
                Bytes{1, 0, 0, 0, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
            "EmojiCommentIsUtf16WithEmptyDescription"),
      named(one("COMM", "Comment", "\xC2\xA9", Bytes{0, 0, 0, 0, 0, 0xA9}), "Latin1CommentIsEncoding0"),
      named(one("WXXX", "URL", "http://x/\xE6\x9D\xB1\xC3\xA9",
                Bytes{0, 0} + bytesOf("http://x/%E6%9D%B1") + Bytes{0xE9}),
            "UrlBeyondLatin1IsPercentEncoded"),
      {"TwelveEmptyFieldsGive157ByteTag", kAudio, {}, 0, emptyTag + kAudio},
      {"FiveLetterTitle", kAudio, hello, 0, newTag(scratchFrames(hello, {"TIT2"}) + helloTitle) + kAudio},
      {"EncoderFrameFlags4000", kAudio, lame, 0, newTag(lameEncoder + scratchFrames(lame, {"TENC"})) + kAudio},
      {"AllTwelveFields", kAudio, all, 0, newTag(scratchFrames(all)) + kAudio},
      {"UnmanagedFrameCarriedInPlaceFlagsZeroed",
       tagOf(3, frame23("PRIV", unmanagedBody, 0x60, 0x00) + oldTitle, 30) + kAudio, hello, 0,
       newTag(frame23("PRIV", unmanagedBody) + helloTitle + scratchFrames(hello, {"TIT2"})) + kAudio},
      {"RepeatedTitleDropped",
       tagOf(3, oldTitle + frame23("TPE1", bytesOf(std::string("\0A", 2))) + oldTitle, 10) + kAudio, hello, 0,
       newTag(helloTitle + managed("TPE1", hello) + scratchFrames(hello, {"TIT2", "TPE1"})) + kAudio},
      {"Frame64000Accepted",
       tagOf(3, frame23("BIG1", Bytes(64000, 'b'))) + audioBytes(70000),
       {},
       0,
       newTag(frame23("BIG1", Bytes(64000, 'b')) + scratchFrames({})) + audioBytes(70000)},
      {"Frame64001Gives8", tagOf(3, frame23("BIG1", Bytes(64001, 'b'))) + audioBytes(70000), {}, 8, std::nullopt},
      // Refused for its size even though it also runs far past the old tag.
      {"Frame64001PastTheTagGives8",
       tagOf(3, oldTitle + bytesOf("BIG1") + be32(64001) + Bytes{0, 0} + Bytes(6, 0)) + audioBytes(70000), hello, 8,
       std::nullopt},
      {"FrameLongerThanFileDamagesWalk", tagOf(3, damagedFrames, 10) + kAudio, hello, 0,
       newTag(helloTitle + managed("TPE1", hello) + scratchFrames(hello, {"TIT2", "TPE1"})) + kAudio},
      {"FramePastOldTagIsImpossible",
       tagOf(3, oldTitle + bytesOf("ABCD") + be32(500) + Bytes{0, 0} + Bytes(6, 0)) + kAudio, hello, 0,
       newTag(helloTitle + scratchFrames(hello, {"TIT2"})) + kAudio},
      {"NegativeFrameSizeIsImpossible",
       tagOf(3, oldTitle + bytesOf("ABCD") + be32(0x80000010) + Bytes{0, 0} + Bytes(6, 0)) + kAudio, hello, 0,
       newTag(helloTitle + scratchFrames(hello, {"TIT2"})) + kAudio},
      // Junk where a frame should be is not carried: it would end the new tag
      // for every reader before the frames after it.
      {"InvalidFrameIdIsImpossible",
       tagOf(3,
             oldTitle +
                 bytesOf("ab\x01"
                         "c") +
                 be32(3) + Bytes{0, 0} + Bytes{0, 0, 0},
             10) +
           kAudio,
       hello, 0, newTag(helloTitle + scratchFrames(hello, {"TIT2"})) + kAudio},
      // A frame has at least one byte of body: the walk ends where no more
      // than a frame header is left, so an empty frame there is dropped, as
      // the reader does not see it; one with bytes after it is carried.
      {"EmptyFrameEndingTheOldTagIsDropped", tagOf(3, oldTitle + frame23("ABCD", {})) + kAudio, hello, 0,
       newTag(helloTitle + scratchFrames(hello, {"TIT2"})) + kAudio},
      {"EmptyFrameBeforePaddingIsCarried", tagOf(3, oldTitle + frame23("ABCD", {}), 1) + kAudio, hello, 0,
       newTag(helloTitle + frame23("ABCD", {}) + scratchFrames(hello, {"TIT2"})) + kAudio},
      {"OldTagWithOnlyPaddingGetsAllTwelve", tagOf(3, {}, 40) + kAudio, hello, 0,
       newTag(scratchFrames(hello)) + kAudio},
      // A 2.4 tag is replaced: synchsafe sizes walked, carried frames get a 2.3
      // header, UTF-8 texts become UTF-16 with byte order mark, the footer goes.
      // TDRC, which 2.3 lacks, gives its place to the Year field's TYER; its
      // day (TDAT) belongs to its year, which the store no longer holds.
      {"Version24TagReplaced", v24Fixture, newTitle, 0,
       newTag(managed("TIT2", newTitle) + managed("TALB", newTitle) + managed("TPE1", newTitle) +
              managed("TYER", newTitle) +
              frame23("TXXX", Bytes{1} + utf16(u"Stimmung") + Bytes{0, 0} + utf16(u"ruhig äöü")) +
              frame23("APIC", apic) + scratchFrames(newTitle, {"TIT2", "TALB", "TPE1", "TYER"})) +
           fixtureAudio()},
      {"Version24RecordingDateKeptWithItsYear",
       v24Fixture,
       {{"Title", "New"}, {"Year", "2004"}},
       0,
       newTag(managed("TIT2", newTitle) + managed("TALB", newTitle) + managed("TPE1", newTitle) +
              managed("TYER", {{"Year", "2004"}}) +
              frame23("TDAT", bytesOf(std::string("\0"
                                                  "0605",
                                                  5))) +
              frame23("TXXX", Bytes{1} + utf16(u"Stimmung") + Bytes{0, 0} + utf16(u"ruhig äöü")) +
              frame23("APIC", apic) +
              scratchFrames({{"Title", "New"}, {"Year", "2004"}}, {"TIT2", "TALB", "TPE1", "TYER"})) +
           fixtureAudio()},
      // Unsynchronisation and data-length indicators are undone; a compressed
      // unmanaged frame cannot be rewritten exactly and is dropped.
      {"Version24FrameFlagsUndone", readFile(fixturePath("v24-unsync-dli.mp3")), newTitle, 0,
       newTag(managed("TPE1", newTitle) + managed("TIT2", newTitle) +
              frame23("TXXX", bytesOf(std::string("\0Tag\0\xFF\xFEX", 8))) +
              scratchFrames(newTitle, {"TIT2", "TPE1"})) +
           fixtureAudio()},
      // 2.3 frame flags alike: a compressed frame is dropped, a grouping byte
      // taken off.
      {"Version23CompressedDroppedGroupingTakenOff",
       tagOf(3,
             frame23("PRIV", be32(5) + bytesOf("zlib?"), 0, 0x80) + frame23("GEOB",
                                                                            bytesOf("\x07"
                                                                                    "body"),
                                                                            0, 0x20),
             10) +
           kAudio,
       newTitle, 0, newTag(frame23("GEOB", bytesOf("body")) + scratchFrames(newTitle)) + kAudio},
      {"Version23UnsyncAndExtendedHeader", readFile(fixturePath("v23-unsync-exthdr.mp3")), newTitle, 0,
       newTag(managed("TIT2", newTitle) + managed("TPE1", newTitle) + scratchFrames(newTitle, {"TIT2", "TPE1"})) +
           fixtureAudio()},
      {"Version22TagMeasuredAsAbsent", readFile(fixturePath("v22-tag.mp3")), newTitle, 0,
       newTag(scratchFrames(newTitle)) + readFile(fixturePath("v22-tag.mp3"))},
      {"SizeByteTopBitGives3",
       [&] {
         Bytes t = tagOf(3, oldTitle, 10) + kAudio;
         t[7] = 0x80;
         return t;
       }(),
       hello, 3, std::nullopt},
      {"OldTagLongerThanFileGives3",
       [&] {
         Bytes t = tagOf(3, oldTitle, 5000);
         t.resize(1000);
         return t;
       }(),
       hello, 3, std::nullopt},
      {"UndefinedHeaderFlagGives3",
       [&] {
         Bytes t = tagOf(3, oldTitle, 10) + kAudio;
         t[5] = 0x01;
         return t;
       }(),
       hello, 3, std::nullopt},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, Id3v2WriteBytes, ::testing::ValuesIn(writeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Id3v2Write, WritingTwiceEqualsWritingOnce) {
  const Fields fields{{"Title", "Twice"}, {"Artist", "Someone"}, {"Comment", "c"}};
  writeFile(target(), kAudio);
  ASSERT_EQ(write(fields), 0);
  const Bytes once = readFile(target());
  ASSERT_EQ(write(fields), 0);
  EXPECT_EQ(readFile(target()), once);
}

TEST_F(Id3v2Write, ReadOnlyTargetGives1) {
  writeFile(target(), kAudio);
  ::chmod(target().c_str(), 0444);
  EXPECT_EQ(write({{"Title", "x"}}), 1);
  EXPECT_EQ(readFile(target()), kAudio);
  expectNoTempLeft();
}

TEST_F(Id3v2Write, TargetKeepsItsPermissions) {
  writeFile(target(), kAudio);
  ::chmod(target().c_str(), 0640);
  ASSERT_EQ(write({{"Title", "x"}}), 0);
  struct stat st {};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Id3v2Write, MissingTargetGives5AndLeavesNoTemporaryFile) {
  EXPECT_EQ(write({{"Title", "x"}}), 5);
  EXPECT_FALSE(fileExists(target()));
  expectNoTempLeft();
}

TEST_F(Id3v2Write, MissingTempFolderGives2) {
  writeFile(target(), kAudio);
  EXPECT_EQ(writeV2(dir_.windows("no such folder"), targetWindows(), {{"Title", "x"}}), 2);
  EXPECT_EQ(readFile(target()), kAudio);
}

TEST_F(Id3v2Write, TempFolderTooLongForTempNamesGives2) {
  writeFile(target(), kAudio);
  EXPECT_EQ(writeV2(deployWindows() + std::string(250, ' ') + "x", targetWindows(), {}), 2);
  EXPECT_EQ(readFile(target()), kAudio);
}

// Records the folder in which temporary files are created.
std::vector<std::string> gCreated;
int recordingOpen(const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) && (flags & O_EXCL)) gCreated.push_back(path);
  return platform::realSysCalls().open(path, flags, mode);
}

TEST_F(Id3v2Write, TempFolderWithOrWithoutBackslashOrTrailingBlanks) {
  const std::string folder = dir_.windows("deploy");
  for (const std::string& given : {folder, folder + "\\", folder + "\\   ", folder + "  "}) {
    writeFile(target(), kAudio);
    gCreated.clear();
    {
      platform::SysCallsOverride restore;
      platform::sys().open = recordingOpen;
      ASSERT_EQ(writeV2(given, targetWindows(), {{"Title", "t"}}), 0) << given;
    }
    ASSERT_FALSE(gCreated.empty());
    const std::string created = gCreated.front();
    EXPECT_EQ(created.substr(0, created.rfind('/')), deploy()) << "[" << given << "]";
    EXPECT_EQ(created.substr(created.rfind('/') + 1, 3), "vek");
    expectNoTempLeft();
  }
}

TEST_F(Id3v2Write, WriteThenReadGivesTheTwelveTextsBack) {
  Fields fields;
  for (const auto& field : kV2Fields) fields[field] = field + " \xC3\xA9t\xC3\xA9 " + std::to_string(field.size());
  fields["Track"] = "04/12";
  fields["Genre"] = "(17)";  // a genre reference stays as written
  writeFile(target(), kAudio);
  ASSERT_EQ(write(fields), 0);

  ASSERT_EQ(tagCall("getid3v2", targetWindows()), 0);
  for (const auto& field : kV2Fields) EXPECT_EQ(fetchV2(field), fields[field]) << field;
  EXPECT_EQ(tagCall("v2cleanup"), 0);
}

TEST_F(Id3v2Write, LongTextsAreWrittenWhole) {
  const Fields fields{{"Comment", std::string(100000, 'c')}, {"Title", std::string(70000, 't')}};
  writeFile(target(), kAudio);
  ASSERT_EQ(write(fields), 0);
  EXPECT_EQ(readFile(target()), newTag(scratchFrames(fields)) + kAudio);
}

TEST_F(Id3v2Write, RepeatedSetKeepsTheLastTextAndLosesNoBuffer) {
  writeFile(target(), kAudio);
  tagCall("definetempfolder", deployWindows());
  tagCall("wv2Title", std::string("first"));
  tagCall("wv2Title", std::string("second"));
  ASSERT_EQ(tagCall("setid3v2", targetWindows()), 0);
  EXPECT_EQ(tagCall("v2cleanup"), 0);
  EXPECT_EQ(readFile(target()), newTag(scratchFrames({{"Title", "second"}})) + kAudio);
}

TEST_F(Id3v2Write, WriteThenRemoveGivesTheOriginalFile) {
  for (const Bytes& original : {kAudio, Bytes{}, audioBytes(100000)}) {
    writeFile(target(), original);
    ASSERT_EQ(write({{"Title", "gone soon"}, {"URL", "http://x/"}}), 0);
    ASSERT_NE(readFile(target()), original);
    EXPECT_EQ(remove(), 0);
    EXPECT_EQ(readFile(target()), original);
    expectNoTempLeft();
  }
}

struct RemoveCase {
  const char* name;
  Bytes file;
  bool readOnly;
  int32_t result;
  std::optional<Bytes> after;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class Id3v2Remove : public Id3v2Write, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(Id3v2Remove, Result) {
  const RemoveCase& c = GetParam();
  writeFile(target(), c.file);
  if (c.readOnly) ::chmod(target().c_str(), 0444);
  EXPECT_EQ(remove(), c.result);
  EXPECT_EQ(readFile(target()), c.after.value_or(c.file));
  expectNoTempLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Id3v2Remove,
    ::testing::Values(RemoveCase{"Version23Tag", tagOf(3, frame23("TIT2", {0, 'a'}), 10) + kAudio, false, 0, kAudio},
                      RemoveCase{"Version24TagWithFooter", readFile(fixturePath("v24-utf8-synchsafe.mp3")), false, 0,
                                 fixtureAudio()},
                      RemoveCase{"UndefinedHeaderFlagStillRemoved",
                                 [] {
                                   Bytes t = tagOf(4, frame24("TIT2", {0, 'a'}), 10);
                                   t[5] = 0x01;
                                   return t + kAudio;
                                 }(),
                                 false, 0, kAudio},
                      RemoveCase{"NoTagLeavesFile", kAudio, false, 0, std::nullopt},
                      RemoveCase{"Version22LeftAlone", readFile(fixturePath("v22-tag.mp3")), false, 0, std::nullopt},
                      RemoveCase{"ReadOnly", tagOf(3, frame23("TIT2", {0, 'a'}), 10) + kAudio, true, 1, std::nullopt},
                      RemoveCase{"TagLongerThanFileGives3",
                                 [] {
                                   Bytes t = tagOf(3, frame23("TIT2", {0, 'a'}), 4000);
                                   t.resize(1000);
                                   return t;
                                 }(),
                                 false, 3, std::nullopt},
                      RemoveCase{"TagIsTheWholeFile", tagOf(3, frame23("TIT2", {0, 'a'}), 40), false, 0, Bytes{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Id3v2Write, RemoveMissingFileGives5) {
  EXPECT_EQ(remove(), 5);
  EXPECT_FALSE(fileExists(target()));
  expectNoTempLeft();
}

TEST_F(Id3v2Write, RemoveWithoutTempFolderGives2) {
  const Bytes tagged = tagOf(3, frame23("TIT2", {0, 'a'}), 10) + kAudio;
  writeFile(target(), tagged);
  EXPECT_EQ(removeV2(dir_.windows("missing"), targetWindows()), 2);
  EXPECT_EQ(readFile(target()), tagged);
}

// File operations that fail on request. Descriptors of temporary files
// ("vek....tmp") opened for writing are tracked so that writes and closes can
// be failed on them alone.
struct FaultPlan {
  int opens = 0, tempWrites = 0, tempCloses = 0, fsyncs = 0, renames = 0;
  int failOpen = 0, failTempWrite = 0, failTempClose = 0, failFsync = 0, failRename = 0;
  std::set<int> tempFds;
  std::vector<std::string> failedOpenPaths;
};
FaultPlan gPlan;

bool isTempName(const char* path) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  const std::size_t n = std::strlen(base);
  return std::strncmp(base, "vek", 3) == 0 && n > 4 && std::strcmp(base + n - 4, ".tmp") == 0;
}

int planOpen(const char* path, int flags, mode_t mode) {
  if (++gPlan.opens == gPlan.failOpen) {
    gPlan.failedOpenPaths.push_back(path);
    errno = EIO;
    return -1;
  }
  const int fd = platform::realSysCalls().open(path, flags, mode);
  if (fd >= 0) {
    if (isTempName(path) && (flags & (O_WRONLY | O_RDWR))) {
      gPlan.tempFds.insert(fd);
    } else {
      gPlan.tempFds.erase(fd);
    }
  }
  return fd;
}

ssize_t planWrite(int fd, const void* buffer, size_t n) {
  if (gPlan.tempFds.count(fd) && ++gPlan.tempWrites == gPlan.failTempWrite) {
    errno = ENOSPC;
    return -1;
  }
  return platform::realSysCalls().write(fd, buffer, n);
}

// A duplicate of a temporary file's descriptor is one too: its close is the
// check that the writes went through.
int planDup(int fd) {
  const int copy = platform::realSysCalls().dup(fd);
  if (copy >= 0 && gPlan.tempFds.count(fd)) gPlan.tempFds.insert(copy);
  return copy;
}

int planClose(int fd) {
  const bool temp = gPlan.tempFds.erase(fd) > 0;
  const int r = platform::realSysCalls().close(fd);
  if (temp && ++gPlan.tempCloses == gPlan.failTempClose) {
    errno = EIO;
    return -1;
  }
  return r;
}

int planFsync(int fd) {
  if (++gPlan.fsyncs == gPlan.failFsync) {
    errno = EIO;
    return -1;
  }
  return platform::realSysCalls().fsync(fd);
}

int planRename(const char* from, const char* to) {
  if (++gPlan.renames == gPlan.failRename) {
    errno = EIO;
    return -1;
  }
  return platform::realSysCalls().rename(from, to);
}

class Id3v2Faults : public Id3v2Write {
 protected:
  // Runs the command under the plan; the counters tell what it did.
  int32_t runPlanned(const FaultPlan& plan, const std::function<int32_t()>& command) {
    gPlan = plan;
    platform::SysCallsOverride restore;
    auto& sys = platform::sys();
    sys.open = planOpen;
    sys.write = planWrite;
    sys.close = planClose;
    sys.dup = planDup;
    sys.fsync = planFsync;
    sys.rename = planRename;
    return command();
  }

  // Fails the 1st, 2nd, ... operation counted by `count` in turn, until a run
  // has no such operation left to fail. A run that fails must end in one of
  // `expected` with the target as it was; where `mayPass`, a failure the
  // command can do without may end in 0, with the target as a run without
  // failures leaves it. No run leaves a temporary file.
  void failEachInTurn(int FaultPlan::*fail, int FaultPlan::*count, const std::set<int32_t>& expected, bool mayPass,
                      const Bytes& original, const std::function<int32_t()>& command) {
    writeFile(target(), original);
    ASSERT_EQ(runPlanned({}, command), 0);
    const Bytes rewritten = readFile(target());
    const int total = gPlan.*count;
    ASSERT_GT(total, 0);
    for (int n = 1; n <= total; ++n) {
      writeFile(target(), original);
      FaultPlan plan;
      plan.*fail = n;
      const int32_t result = runPlanned(plan, command);
      if (result == 0) {
        EXPECT_TRUE(mayPass) << "operation " << n << " failed unseen";
        EXPECT_EQ(readFile(target()), rewritten) << "operation " << n;
      } else {
        EXPECT_TRUE(expected.count(result)) << "operation " << n << " gave " << result;
        EXPECT_EQ(readFile(target()), original) << "operation " << n << " gave " << result;
      }
      expectNoTempLeft();
    }
  }

  const Bytes tagged_ =
      tagOf(3, frame23("PRIV", Bytes(5000, 'p')) + frame23("TIT2", {0, 'a'}), 100) + audioBytes(20000);
  const Fields fields_{{"Title", "Faulty"}, {"Comment", std::string(3000, 'c')}};
  std::function<int32_t()> write_ = [this] { return write(fields_); };
  std::function<int32_t()> remove_ = [this] { return remove(); };
};

TEST_F(Id3v2Faults, EveryFailedWriteToTheTemporaryFileGives6) {
  failEachInTurn(&FaultPlan::failTempWrite, &FaultPlan::tempWrites, {6}, false, tagged_, write_);
  failEachInTurn(&FaultPlan::failTempWrite, &FaultPlan::tempWrites, {6}, false, kAudio, write_);
}

TEST_F(Id3v2Faults, EveryFailedCloseOfTheTemporaryFileGives6) {
  // The temporary file is made and used through one descriptor: the close
  // that checks its writes before the copy gives 6; its last close, after
  // the target was replaced, only releases it.
  failEachInTurn(&FaultPlan::failTempClose, &FaultPlan::tempCloses, {6}, true, tagged_, write_);
  writeFile(target(), tagged_);
  FaultPlan plan;
  plan.failTempClose = 1;
  EXPECT_EQ(runPlanned(plan, write_), 6);
  EXPECT_EQ(readFile(target()), tagged_);
}

TEST_F(Id3v2Faults, EveryFailedOpenLeavesTheTargetWhole) {
  // Only the open of the folder for its sync after the rename can fail
  // unharmed.
  failEachInTurn(&FaultPlan::failOpen, &FaultPlan::opens, {2, 3, 4, 5, 6, 7}, true, tagged_, write_);
}

TEST_F(Id3v2Faults, OpensOfTheTemporaryFileGiveTheirOwnCodes) {
  std::vector<int32_t> results;
  for (int n = 1; n <= 16; ++n) {
    writeFile(target(), kAudio);
    FaultPlan plan;
    plan.failOpen = n;
    const int32_t result = runPlanned(plan, write_);
    if (gPlan.failedOpenPaths.empty() || !isTempName(gPlan.failedOpenPaths[0].c_str())) continue;
    results.push_back(result);
    EXPECT_EQ(readFile(target()), kAudio);
    expectNoTempLeft();
  }
  // Only its creation: it is written and read through the descriptor it was
  // made with, never opened again by name.
  EXPECT_EQ(results, (std::vector<int32_t>{2}));
}

TEST_F(Id3v2Faults, FailedSyncOrRenameInTheCopyGives7) {
  // The folder's sync after the rename comes too late to matter.
  failEachInTurn(&FaultPlan::failFsync, &FaultPlan::fsyncs, {7}, true, tagged_, write_);
  failEachInTurn(&FaultPlan::failRename, &FaultPlan::renames, {7}, false, tagged_, write_);
}

TEST_F(Id3v2Faults, RemovalFailuresLeaveTheTargetWhole) {
  failEachInTurn(&FaultPlan::failTempWrite, &FaultPlan::tempWrites, {6}, false, tagged_, remove_);
  failEachInTurn(&FaultPlan::failTempClose, &FaultPlan::tempCloses, {6}, true, tagged_, remove_);
  failEachInTurn(&FaultPlan::failOpen, &FaultPlan::opens, {2, 5, 6, 7}, true, tagged_, remove_);
  failEachInTurn(&FaultPlan::failRename, &FaultPlan::renames, {7}, false, tagged_, remove_);
}

}  // namespace
}  // namespace vek::test
