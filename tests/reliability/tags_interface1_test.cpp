// The tag commands through the built engine library's interface1, with the
// argument words as a host passes them: the twelve ID3v2 texts written and
// read back, a tag written and removed again, the ID3v1 numbers sign-extended
// in their words, "generategenre" with its index in arg3, "v2cleanup"
// answering how many counted buffers are still taken, and two loaded copies
// of the library each with its own tag stores and TempFolder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/engine/engine_harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/v2_store_order.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

constexpr auto& kV2Fields = test::kV2StoreOrder;

intptr_t arg(const std::string& text) { return reinterpret_cast<intptr_t>(text.c_str()); }

// A field fetched as the control fetches it: its size, then a buffer of that
// size plus 10 (at least 300, as the bridge gives).
std::string fetchV2(const EngineLibrary& engine, const std::string& field) {
  const int32_t size = engine(("v2" + field + "size").c_str());
  std::vector<char> buffer(std::max<size_t>(static_cast<size_t>(size) + 10, 300), '\x7f');
  EXPECT_EQ(engine(("v2" + field).c_str(), reinterpret_cast<intptr_t>(buffer.data())), 0);
  return buffer.data();
}

std::string fetch(const EngineLibrary& engine, const char* keyword, intptr_t arg3 = 0) {
  std::vector<char> buffer(300, '\x7f');
  engine(keyword, reinterpret_cast<intptr_t>(buffer.data()), 0, arg3);
  return buffer.data();
}

// The control's Write_ID3_v2_tag.
int32_t writeV2(const EngineLibrary& engine, const std::string& tempFolder, const std::string& target,
                const std::map<std::string, std::string>& texts) {
  engine("definetempfolder", arg(tempFolder));
  engine("v2cleanup");
  for (const char* field : kV2Fields) {
    const auto it = texts.find(field);
    const std::string text = it == texts.end() ? "" : it->second;
    engine((std::string("wv2") + field).c_str(), arg(text));
  }
  const int32_t result = engine("setid3v2", arg(target));
  EXPECT_EQ(engine("v2cleanup"), 0);
  return result;
}

Bytes trailerOf(const Bytes& file) { return Bytes(file.end() - 128, file.end()); }

}  // namespace

TEST(TagsThroughInterface1, TwelveTextsWrittenReadBackAndRemovedLeaveTheEncodedFile) {
  Deployment d;
  writeToneWav(d.file("in.wav"), 2, 44100, 44100);
  EngineLibrary engine(d.dir());
  ASSERT_EQ(engine.encode(d.windows("in.wav"), d.windows("song.mp3")), 0);
  const Bytes encoded = readFile(d.file("song.mp3"));

  std::map<std::string, std::string> texts;
  for (const char* field : kV2Fields)
    texts[field] = std::string(field) + " \xc3\xa9t\xc3\xa9";  // "été" in the UTF-8 code page
  texts["Comment"] = std::string(1000, 'c');
  texts["URL"] = "http://example.org/a?b=c";
  ASSERT_EQ(writeV2(engine, d.windows("VekSoftware"), d.windows("song.mp3"), texts), 0);
  EXPECT_TRUE(probeMp3(d.file("song.mp3")).decoded);

  EXPECT_EQ(engine("getid3v2", arg(d.windows("song.mp3"))), 0);
  for (const char* field : kV2Fields) EXPECT_EQ(fetchV2(engine, field), texts[field]) << field;
  EXPECT_EQ(engine("v2cleanup"), 0);
  for (const char* field : kV2Fields) EXPECT_EQ(fetchV2(engine, field), "") << field << " after v2cleanup";

  engine("definetempfolder", arg(d.windows("VekSoftware")));
  EXPECT_EQ(engine("remove_id3v2_tag", arg(d.windows("song.mp3"))), 0);
  EXPECT_EQ(readFile(d.file("song.mp3")), encoded);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.deployFolder()), fs::directory_iterator()), 1)
      << "a temporary file was left beside the encoder library";
}

TEST(TagsThroughInterface1, Id3v1NumbersTravelSignExtendedInTheirWords) {
  Deployment d;
  EngineLibrary engine(d.dir());
  struct Case {
    const char* what;
    intptr_t trackWord, genreWord;
    uint8_t byte125, byte126, byte127;
    int32_t trackRead, genreRead;  // "v1Track", "v1Genre" after reading it back
  };
  const Case cases[] = {
      {"genre -1", 5, -1, 0, 5, 255, 5, 148},
      {"genre -1 with the upper half of the word clear", 5, static_cast<intptr_t>(0xFFFFFFFFu), 0, 5, 255, 5, 148},
      {"upper half of the word ignored", static_cast<intptr_t>(0x1234567800000007ll),
       static_cast<intptr_t>(0x7654321000000011ll), 0, 7, 17, 7, 17},
      {"genre 148, the blank entry, as 255", 1, 148, 0, 1, 255, 1, 148},
      {"genre 300 as its low byte", 1, 300, 0, 1, 44, 1, 44},
      {"track 300 as its low byte", 300, 17, 0, 44, 17, 44, 17},
      {"track 256: ID3v1.1 layout with track byte 0", 256, 17, 0, 0, 17, 0, 17},
      {"track -1", -1, 17, 0, 255, 17, 255, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(d.file("song.mp3"), Bytes(1000, 0x55));
    engine("wv1Title", arg("Title"));
    engine("wv1Track", c.trackWord);
    engine("wv1Comment", arg(std::string(30, 'm')));
    engine("wv1Genre", c.genreWord);
    ASSERT_EQ(engine("setid3v1", arg(d.windows("song.mp3"))), 0);
    const Bytes trailer = trailerOf(readFile(d.file("song.mp3")));
    EXPECT_EQ(trailer[125], c.byte125);
    EXPECT_EQ(trailer[126], c.byte126);
    EXPECT_EQ(trailer[127], c.byte127);
    // A track set before the comment cuts it to 28 characters.
    EXPECT_EQ(std::string(trailer.begin() + 97, trailer.begin() + 125), std::string(28, 'm'));
    ASSERT_EQ(engine("getid3v1", arg(d.windows("song.mp3"))), 0);
    EXPECT_EQ(engine("v1Track"), c.trackRead);
    EXPECT_EQ(engine("v1Genre"), c.genreRead);
    EXPECT_EQ(fetch(engine, "v1Title"), "Title");
  }
}

TEST(TagsThroughInterface1, GenerateGenreTakesItsIndexFromArg3) {
  Deployment d;
  EngineLibrary engine(d.dir());
  struct Case {
    intptr_t arg3;
    const char* name;
    int32_t result;
  };
  for (const Case c : {Case{0, "Blues", 0}, Case{17, "Rock", 0}, Case{147, "Synthpop", 0}, Case{148, " ", 0},
                       Case{149, "", 1}, Case{-1, "", 1}}) {
    SCOPED_TRACE(c.arg3);
    std::vector<char> buffer(300, '\x7f');
    // arg2 carries a stray number, as a careless host might send: ignored.
    EXPECT_EQ(engine("generategenre", reinterpret_cast<intptr_t>(buffer.data()), 99, c.arg3), c.result);
    EXPECT_STREQ(buffer.data(), c.name);
  }
}

TEST(TagsThroughInterface1, V2cleanupAnswersTheBuffersStillTaken) {
  Deployment d;
  EngineLibrary engine(d.dir());
  EXPECT_EQ(engine("v2cleanup"), 0);
  // Sets without cleanup in between: each earlier text is still released.
  for (int i = 0; i < 3; ++i) engine("wv2Title", arg("title " + std::to_string(i)));
  for (const char* field : kV2Fields) engine((std::string("wv2") + field).c_str(), arg("x"));
  EXPECT_EQ(engine("v2cleanup"), 0);
  // A read that fails and one that succeeds.
  EXPECT_EQ(engine("getid3v2", arg(d.windows("missing.mp3"))), 1);
  EXPECT_EQ(engine("v2cleanup"), 0);
  writeFile(d.file("song.mp3"), Bytes(500, 0x55));
  ASSERT_EQ(writeV2(engine, d.windows("VekSoftware"), d.windows("song.mp3"), {{"Title", "t"}}), 0);
  EXPECT_EQ(engine("getid3v2", arg(d.windows("song.mp3"))), 0);
  EXPECT_EQ(engine("v2cleanup"), 0);
}

TEST(TagsThroughInterface1, TwoLoadedCopiesKeepTheirOwnStoresAndTempFolder) {
  Deployment d;
  EngineLibrary first(d.dir(), "vuvevid-1.so");
  EngineLibrary second(d.dir(), "vuvevid-2.so");
  fs::create_directory(d.file("temp"));
  writeFile(d.file("one.mp3"), Bytes(500, 0x11));
  writeFile(d.file("two.mp3"), Bytes(500, 0x22));

  // The first copy's TempFolder names no folder; the second's does.
  first("definetempfolder", arg(d.windows("missing")));
  second("definetempfolder", arg(d.windows("temp")));
  first("wv2Title", arg("first"));
  second("wv2Title", arg("second"));
  EXPECT_EQ(first("setid3v2", arg(d.windows("one.mp3"))), 2);
  EXPECT_EQ(readFile(d.file("one.mp3")), Bytes(500, 0x11));
  EXPECT_EQ(second("setid3v2", arg(d.windows("two.mp3"))), 0);
  // The second's title did not reach the first's store.
  first("definetempfolder", arg(d.windows("temp")));
  EXPECT_EQ(first("setid3v2", arg(d.windows("one.mp3"))), 0);
  EXPECT_EQ(second("getid3v2", arg(d.windows("one.mp3"))), 0);
  EXPECT_EQ(fetchV2(second, "Title"), "first");
  EXPECT_EQ(first("getid3v2", arg(d.windows("two.mp3"))), 0);
  EXPECT_EQ(fetchV2(first, "Title"), "second");
  EXPECT_EQ(first("v2cleanup"), 0);
  EXPECT_EQ(second("v2cleanup"), 0);

  first("wv1Title", arg("first"));
  second("wv1Title", arg("second"));
  EXPECT_EQ(second("setid3v1", arg(d.windows("two.mp3"))), 0);
  EXPECT_EQ(fetch(first, "v1Title"), "first");
  EXPECT_EQ(first("getid3v1", arg(d.windows("two.mp3"))), 0);
  EXPECT_EQ(fetch(first, "v1Title"), "second");
}

TEST(TagsThroughInterface1, Id3v1TrailerAcrossBlocksKeepsModeLinksAndSymlinks) {
  // A trailer that straddles two 4096-byte blocks is written through a copy
  // of the file; the file must stay what it was in every other way.
  Deployment d;
  EngineLibrary engine(d.dir());
  const Bytes audio(2 * 4096 - 64, 0x33);
  engine("wv1Title", arg("New"));
  const auto trailerTitle = [](const std::string& path) {
    const Bytes t = trailerOf(readFile(path));
    return std::string(t.begin(), t.begin() + 6);
  };

  writeFile(d.file("plain.mp3"), audio);
  ::chmod(d.file("plain.mp3").c_str(), 0640);
  ASSERT_EQ(engine("setid3v1", arg(d.windows("plain.mp3"))), 0);
  EXPECT_EQ(trailerTitle(d.file("plain.mp3")), "TAGNew");
  EXPECT_EQ(fs::file_size(d.file("plain.mp3")), audio.size() + 128);
  EXPECT_EQ(fs::status(d.file("plain.mp3")).permissions(), fs::perms(0640));

  // Through a symlink: the file it names gets the trailer, the link stays.
  writeFile(d.file("real.mp3"), audio);
  fs::create_symlink(d.file("real.mp3"), d.file("link.mp3"));
  ASSERT_EQ(engine("setid3v1", arg(d.windows("link.mp3"))), 0);
  EXPECT_TRUE(fs::is_symlink(d.file("link.mp3")));
  EXPECT_EQ(trailerTitle(d.file("real.mp3")), "TAGNew");

  // A file with a second name keeps it: both names see the trailer.
  writeFile(d.file("linked.mp3"), audio);
  fs::create_hard_link(d.file("linked.mp3"), d.file("other-name.mp3"));
  ASSERT_EQ(engine("setid3v1", arg(d.windows("linked.mp3"))), 0);
  EXPECT_EQ(fs::hard_link_count(d.file("linked.mp3")), 2u);
  EXPECT_EQ(trailerTitle(d.file("other-name.mp3")), "TAGNew");

  // Nothing else is left in the folder.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(d.dir().path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"VekSoftware", "vuvevid-test.so", "plain.mp3", "real.mp3", "link.mp3",
                                          "linked.mp3", "other-name.mp3"}));
}

}  // namespace vek::test
