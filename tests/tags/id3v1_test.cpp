// ID3v1/v1.1 through the tag commands: reading, writing and removing the
// trailer on real files, the genre list, and a failed write.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/sys_calls.h"
#include "tests/support/seam_fault.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

struct V1Fields {
  std::string title, artist, album, year, comment;
  int32_t track = 0, genre = 0;
  bool operator==(const V1Fields&) const = default;
};

std::ostream& operator<<(std::ostream& os, const V1Fields& f) {
  return os << "{" << f.title << "|" << f.artist << "|" << f.album << "|" << f.year << "|" << f.comment << "| track "
            << f.track << " genre " << f.genre << "}";
}

V1Fields storedFields() {
  return {tagFetch("v1Title"),   tagFetch("v1Artist"), tagFetch("v1Album"), tagFetch("v1Year"),
          tagFetch("v1Comment"), tagCall("v1Track"),   tagCall("v1Genre")};
}

// The control's order: wv1Track before wv1Comment.
void setFields(const V1Fields& f) {
  tagCall("wv1Title", f.title);
  tagCall("wv1Artist", f.artist);
  tagCall("wv1Album", f.album);
  tagCall("wv1Year", f.year);
  tagCall("wv1Track", numberArg(f.track));
  tagCall("wv1Comment", f.comment);
  tagCall("wv1Genre", numberArg(f.genre));
}

Bytes padded(const std::string& text, std::size_t n, uint8_t pad = 0) {
  Bytes b = bytesOf(text.substr(0, n));
  b.resize(n, pad);
  return b;
}

// A trailer laid out byte by byte: `tail` is bytes 97 to 126.
Bytes trailer(const std::string& title, const std::string& artist, const std::string& album, const std::string& year,
              const Bytes& tail, uint8_t genre) {
  return bytesOf("TAG") + padded(title, 30) + padded(artist, 30) + padded(album, 30) + padded(year, 4) + tail +
         Bytes{genre};
}
Bytes v1Tail(const std::string& comment) { return padded(comment, 30); }
Bytes v11Tail(const std::string& comment, uint8_t track) { return padded(comment, 28) + Bytes{0, track}; }

const V1Fields kEarlier{"earlier title", "earlier artist", "earlier album", "1999", "earlier comment", 3, 7};
const std::string kThirty = "123456789012345678901234567890";

enum class Action { Read, Write, Remove, None };

struct V1Case {
  const char* name;
  Bytes file;  // empty vector with missing = true: no file
  bool missing = false;
  bool readOnly = false;
  std::function<void()> before;  // commands before the action
  Action action = Action::Read;
  int32_t result = 0;
  std::optional<V1Fields> fields;  // the store afterwards
  std::optional<Bytes> after;      // the file afterwards; nullopt: unchanged
};

const Bytes kAudio = audioBytes(400);

std::vector<V1Case> v1Cases() {
  const std::string comment28 = kThirty.substr(0, 28);
  const Bytes v11 = trailer("Title", "Artist", "Album", "2001", v11Tail(comment28, 7), 17);
  Bytes v1Layout = v11;
  v1Layout[125] = 0x41;  // not 0x00: ID3v1, 30-byte comment, no track
  return {
      {"ReadV11LayoutByByte125", kAudio + v11, false, false, nullptr, Action::Read, 0,
       V1Fields{"Title", "Artist", "Album", "2001", comment28, 7, 17}, std::nullopt},
      {"ReadV1LayoutByByte125", kAudio + v1Layout, false, false, nullptr, Action::Read, 0,
       V1Fields{"Title", "Artist", "Album", "2001", comment28 + "A\x07", 0, 17}, std::nullopt},
      {"ReadGenre255Is148", kAudio + trailer("T", "A", "B", "2", v1Tail("c"), 255), false, false, nullptr, Action::Read,
       0, V1Fields{"T", "A", "B", "2", "c", 0, 148}, std::nullopt},
      {"ReadGenre149Is148", kAudio + trailer("T", "A", "B", "2", v1Tail("c"), 149), false, false, nullptr, Action::Read,
       0, V1Fields{"T", "A", "B", "2", "c", 0, 148}, std::nullopt},
      {"ReadKeepsPadding",
       kAudio + bytesOf("TAG") + padded("Word", 30, ' ') + padded("Embedded\0zero", 30) + padded("", 30) +
           padded("", 4) + v1Tail("") + Bytes{0},
       false, false, nullptr, Action::Read, 0, V1Fields{"Word" + std::string(26, ' '), "Embedded", "", "", "", 0, 0},
       std::nullopt},
      {"ReadNoTrailerKeepsStore", kAudio, false, false, [] { setFields(kEarlier); }, Action::Read, 2, kEarlier,
       std::nullopt},
      {"Read100ByteFile", Bytes(100, 'T'), false, false, [] { setFields(kEarlier); }, Action::Read, 3, kEarlier,
       std::nullopt},
      {"ReadMissingFile", {}, true, false, [] { setFields(kEarlier); }, Action::Read, 1, kEarlier, std::nullopt},

      {"WriteAppendsToFileWithoutTrailer", kAudio, false, false,
       [] {
         setFields({"Title", "Artist", "Album", "2001", "Comment", 0, 17});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("Title", "Artist", "Album", "2001", v1Tail("Comment"), 17)},
      {"WriteOverwritesOldTrailerInPlace", kAudio + v11, false, false,
       [] {
         setFields({"New", "Artist", "Album", "2002", "Other", 0, 1});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("New", "Artist", "Album", "2002", v1Tail("Other"), 1)},
      {"WriteTrack300AsByte44", kAudio, false, false,
       [] {
         setFields({"T", "", "", "", "c", 300, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("T", "", "", "", v11Tail("c", 44), 0)},
      {"WriteTrack256AsV11WithByte0", kAudio, false, false,
       [] {
         setFields({"T", "", "", "", "c", 256, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("T", "", "", "", v11Tail("c", 0), 0)},
      {"WriteGenreMinus1AsByte255", kAudio, false, false,
       [] {
         setFields({"T", "", "", "", "", 0, -1});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("T", "", "", "", v1Tail(""), 255)},
      {"WriteNoGenre148AsByte255", kAudio, false, false,
       [] {
         setFields({"T", "", "", "", "", 0, 148});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("T", "", "", "", v1Tail(""), 255)},
      {"WriteGenre300AsLow8Bits", kAudio, false, false,
       [] {
         setFields({"T", "", "", "", "", 0, 300});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("T", "", "", "", v1Tail(""), 44)},
      {"WriteCutsTitleAt30AndPadsWithZeros", kAudio, false, false,
       [] {
         setFields({kThirty + "0123456789", "abc", "", "20011", "", 0, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer(kThirty, "abc", "", "2001", v1Tail(""), 0)},
      {"WriteCommentCut28WithTrack", kAudio, false, false,
       [] {
         setFields({"", "", "", "", kThirty, 5, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("", "", "", "", v11Tail(kThirty.substr(0, 28), 5), 0)},
      {"WriteComment30WithoutTrack", kAudio, false, false,
       [] {
         setFields({"", "", "", "", kThirty, 0, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("", "", "", "", v1Tail(kThirty), 0)},
      {"WriteTrackBackTo0KeepsTheCut", kAudio, false, false,
       [] {
         setFields({"", "", "", "", kThirty, 5, 0});
         tagCall("wv1Track", numberArg(0));
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("", "", "", "", v1Tail(kThirty.substr(0, 28)), 0)},
      {"Write100ByteFile", Bytes(100, 'x'), false, false, [] { setFields(kEarlier); }, Action::Write, 3, std::nullopt,
       std::nullopt},
      {"WriteReadOnly", kAudio, false, true, [] { setFields(kEarlier); }, Action::Write, 4, std::nullopt, std::nullopt},
      {"WriteMissingFile", {}, true, false, [] { setFields(kEarlier); }, Action::Write, 1, std::nullopt, std::nullopt},

      // Under the UTF-8 code page the trailer's bytes are ISO-8859-1.
      {"ReadLatin1BytesAsTheirCharacters", kAudio + trailer("Caf\xE9", "\xC6r\xF8", "", "", v1Tail("\xA9"), 0), false,
       false, nullptr, Action::Read, 0, V1Fields{"Caf\xC3\xA9", "\xC3\x86r\xC3\xB8", "", "", "\xC2\xA9", 0, 0},
       std::nullopt},
      {"WriteCjkAsQuestionMarks", kAudio, false, false,
       [] {
         setFields({"\xE6\x9D\xB1\xE4\xBA\xAC x", "Caf\xC3\xA9", "", "", "\xF0\x9F\x98\x80", 0, 0});
       },
       Action::Write, 0, std::nullopt, kAudio + trailer("?? x", "Caf\xE9", "", "", v1Tail("?"), 0)},
      // 30 characters, never a split one: 29 letters and "é" (31 bytes in
      // UTF-8) fit; 30 emoji (120 bytes) are 30 characters too.
      {"WriteCutCountsCharacters", kAudio, false, false,
       [] {
         std::string emoji;
         for (int i = 0; i < 31; ++i) emoji += "\xF0\x9F\x98\x80";
         setFields({std::string(29, 'a') + "\xC3\xA9\xE6\x9D\xB1", emoji, "",
                    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", 0, 0});
       },
       Action::Write, 0, std::nullopt,
       kAudio + trailer(std::string(29, 'a') + "\xE9", std::string(30, '?'), "", "\xE9\xE9\xE9\xE9", v1Tail(""), 0)},
      {"RemoveTrailer", kAudio + v11, false, false, nullptr, Action::Remove, 0, std::nullopt, kAudio},
      {"RemoveWithoutTrailerLeavesFile", kAudio, false, false, nullptr, Action::Remove, 0, std::nullopt, std::nullopt},
      {"RemoveReadOnly", kAudio + v11, false, true, nullptr, Action::Remove, 4, std::nullopt, std::nullopt},
      {"Remove100ByteFile", Bytes(100, 'T'), false, false, nullptr, Action::Remove, 3, std::nullopt, std::nullopt},
      {"RemoveMissingFile", {}, true, false, nullptr, Action::Remove, 1, std::nullopt, std::nullopt},
  };
}

void PrintTo(const V1Case& c, std::ostream* os) { *os << c.name; }

class Id3v1Edge : public ::testing::TestWithParam<V1Case> {};

TEST_P(Id3v1Edge, OnRealFile) {
  const V1Case& c = GetParam();
  TempDir dir;
  const std::string posix = dir.file("song.mp3");
  if (!c.missing) writeFile(posix, c.file);
  if (c.readOnly) ::chmod(posix.c_str(), 0444);
  if (c.before) c.before();
  const V1Fields storeBefore = storedFields();

  const char* keyword = c.action == Action::Read ? "getid3v1" : c.action == Action::Write ? "setid3v1" : "removeid3v1";
  EXPECT_EQ(tagCall(keyword, dir.windows("song.mp3")), c.result);

  EXPECT_EQ(storedFields(), c.fields.value_or(storeBefore));
  if (c.missing) {
    EXPECT_FALSE(fileExists(posix));
  } else {
    EXPECT_EQ(readFile(posix), c.after.value_or(c.file));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Id3v1Edge, ::testing::ValuesIn(v1Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Id3v1, SecondWriteOverwritesTheFirstTrailer) {
  TempDir dir;
  writeFile(dir.file("a.mp3"), kAudio);
  setFields({"One", "", "", "", "", 0, 0});
  ASSERT_EQ(tagCall("setid3v1", dir.windows("a.mp3")), 0);
  setFields({"Two", "", "", "", "", 0, 0});
  ASSERT_EQ(tagCall("setid3v1", dir.windows("a.mp3")), 0);
  EXPECT_EQ(readFile(dir.file("a.mp3")), kAudio + trailer("Two", "", "", "", v1Tail(""), 0));
}

TEST(Id3v1, WriteThenReadGivesTheFieldsBack) {
  TempDir dir;
  writeFile(dir.file("a.mp3"), kAudio);
  const V1Fields written{"Ünïcødé title", "Artist", "Album", "1987", "A comment", 12, 148};
  setFields(written);
  ASSERT_EQ(tagCall("setid3v1", dir.windows("a.mp3")), 0);
  setFields(kEarlier);
  ASSERT_EQ(tagCall("getid3v1", dir.windows("a.mp3")), 0);
  EXPECT_EQ(storedFields(), written);
}

// Under a single-byte page the trailer holds the page's own bytes, as read
// and as written.
TEST(Id3v1, SingleBytePageKeepsThePageBytes) {
  ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  TempDir dir;
  writeFile(dir.file("a.mp3"), kAudio);
  setFields({"\xCF\xF0\xE8\xE2\xE5\xF2", "", "", "", "", 0, 0});  // Привет
  ASSERT_EQ(tagCall("setid3v1", dir.windows("a.mp3")), 0);
  EXPECT_EQ(readFile(dir.file("a.mp3")), kAudio + trailer("\xCF\xF0\xE8\xE2\xE5\xF2", "", "", "", v1Tail(""), 0));
  setFields(kEarlier);
  ASSERT_EQ(tagCall("getid3v1", dir.windows("a.mp3")), 0);
  EXPECT_EQ(tagFetch("v1Title"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(Id3v1Genres, NamesByIndexInArg3) {
  struct Row {
    int32_t index;
    const char* name;
    int32_t result;
  };
  for (const Row& row : {Row{0, "Blues", 0}, Row{17, "Rock", 0}, Row{67, "Psychadelic", 0}, Row{147, "Synthpop", 0},
                         Row{148, " ", 0}, Row{149, "", 1}, Row{-1, "", 1}}) {
    std::vector<char> buffer(300, '\x7f');
    EXPECT_EQ(tagCall("generategenre", reinterpret_cast<intptr_t>(buffer.data()), 0, numberArg(row.index)), row.result);
    EXPECT_STREQ(buffer.data(), row.name) << row.index;
  }
  // The index in arg1's place is not used: arg1 is the buffer, arg3 is 0.
  EXPECT_EQ(tagFetch("generategenre", 300, 0), "Blues");
}

// A disk that fills up once: the first write to a file takes half of its
// bytes, the next one fails; later writes succeed again.
int gWrites = 0;
ssize_t fillingWrite(int fd, const void* buffer, size_t n) {
  if (fd > 2) {
    ++gWrites;
    if (gWrites == 1 && n > 1) return platform::realSysCalls().write(fd, buffer, n / 2);
    if (gWrites == 2) {
      errno = ENOSPC;
      return -1;
    }
  }
  return platform::realSysCalls().write(fd, buffer, n);
}

TEST(Id3v1, FailedWriteReturns2AndLeavesTheFileAsItWas) {
  for (bool hadTrailer : {false, true}) {
    TempDir dir;
    const Bytes original = hadTrailer ? kAudio + trailer("Old", "", "", "", v1Tail(""), 1) : kAudio;
    writeFile(dir.file("a.mp3"), original);
    setFields({"New title", "New artist", "", "", "", 0, 2});
    {
      platform::SysCallsOverride restore;
      gWrites = 0;
      platform::sys().write = fillingWrite;
      EXPECT_EQ(tagCall("setid3v1", dir.windows("a.mp3")), 2) << hadTrailer;
    }
    // The appended half trailer is cut off again; an overwritten one is put
    // back.
    EXPECT_EQ(readFile(dir.file("a.mp3")), original) << hadTrailer;
  }
}

// Every file operation of a trailer write failing in turn, for a trailer that
// lies inside one 4096-byte block (written in place) and for one that crosses
// a block boundary (written through a copy beside the file): the result is 0
// with the new file, or a failure with the file as it was, and nothing is
// left beside it.
TEST(Id3v1, EveryFailingFileOperationLeavesTheOldOrTheNewFile) {
  using test::SeamCall;
  for (std::size_t audio : {std::size_t{400}, std::size_t{4000}}) {
    SCOPED_TRACE(audio);
    TempDir dir;
    const Bytes original = audioBytes(audio) + trailer("Old", "", "", "", v1Tail(""), 1);
    const Bytes rewritten = audioBytes(audio) + trailer("New title", "New artist", "", "", v1Tail(""), 2);
    int32_t result = -1;
    int failures = 0;
    FaultRun run;
    run.prepare = [&] {
      writeFile(dir.file("a.mp3"), original);
      setFields({"New title", "New artist", "", "", "", 0, 2});
    };
    run.act = [&] { result = tagCall("setid3v1", dir.windows("a.mp3")); };
    run.check = [&](int nth) {
      SCOPED_TRACE(nth);
      if (result == 0) {
        EXPECT_EQ(readFile(dir.file("a.mp3")), rewritten);
      } else {
        ++failures;
        // A close that fails after the write reports what may be a lost
        // write: the file is then the old or the new one, never a mix, and
        // the command says that it failed.
        const Bytes now = readFile(dir.file("a.mp3"));
        if (lastFailedCall() == SeamCall::Close) {
          EXPECT_TRUE(now == original || now == rewritten) << result;
        } else {
          EXPECT_EQ(now, original) << result;
        }
      }
      EXPECT_EQ(filesIn(dir.path()).size(), 1u) << "something was left beside the file";
    };
    const int total =
        failEachCallInTurn({SeamCall::Open, SeamCall::Read, SeamCall::Write, SeamCall::Lseek, SeamCall::Fsync,
                            SeamCall::Close, SeamCall::Ftruncate, SeamCall::Rename, SeamCall::Unlink},
                           run);
    EXPECT_GT(total, 0);
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace vek::test

namespace vek::test {
namespace {

// A file that is only an ID3v2 tag whose COMM frame holds "TAG" exactly 128
// bytes before the end: no ID3v1 trailer is there, and none is removed.
TEST(Id3v1, TagInsideTheId3v2TagIsNoTrailer) {
  const Bytes text = bytesOf(std::string(40, 'x') + "TAG" + std::string(125, 'y'));
  const Bytes v2Only = tagOf(3, frame23("COMM", Bytes{0} + bytesOf("eng") + Bytes{0} + text));
  ASSERT_EQ(std::string(v2Only.end() - 128, v2Only.end() - 125), "TAG");
  TempDir dir;
  writeFile(dir.file("v2.mp3"), v2Only);
  setFields(kEarlier);
  EXPECT_EQ(tagCall("getid3v1", dir.windows("v2.mp3")), 2);
  EXPECT_EQ(storedFields(), kEarlier);
  EXPECT_EQ(tagCall("removeid3v1", dir.windows("v2.mp3")), 0);
  EXPECT_EQ(readFile(dir.file("v2.mp3")), v2Only);
  // A write puts the trailer after the tag; the tag stays whole.
  setFields({"New", "", "", "", "", 0, 0});
  ASSERT_EQ(tagCall("setid3v1", dir.windows("v2.mp3")), 0);
  EXPECT_EQ(readFile(dir.file("v2.mp3")), v2Only + trailer("New", "", "", "", v1Tail(""), 0));
  ASSERT_EQ(tagCall("getid3v2", dir.windows("v2.mp3")), 0);
  EXPECT_EQ(fetchV2("Comment"), std::string(text.begin(), text.end()));
  tagCall("v2cleanup");  // the store is the module's: leave it empty for the next test
  // The trailer behind the tag is a trailer, and goes on removal.
  ASSERT_EQ(tagCall("removeid3v1", dir.windows("v2.mp3")), 0);
  EXPECT_EQ(readFile(dir.file("v2.mp3")), v2Only);
}

}  // namespace
}  // namespace vek::test
