// The tag methods through late-bound COM calls: in/out arguments by
// reference as a Visual Basic host passes them, Unicode texts (this
// program's code page is UTF-8), and the genre list as 150 events.
#include <gtest/gtest.h>

#include <array>

#include "tests/windows/ocx/ocx_test_fixture.h"
#include "tests/windows/win32_test_util.h"

namespace vek::ocxtest {
namespace {

// Writes, reads and removes both kinds of ID3 tag through the control by method name, and lists
// the genres through events. Each tag test makes its own file, compares what comes back in the
// by-reference arguments, then checks that a read without a tag leaves them alone. Results are
// judged on two levels: the HRESULT of the COM call and the engine's code in the returned value,
// where 0 is success.
class OcxTags : public OcxTest {
 protected:
  // A file for the tags: the engine keeps whatever audio bytes it holds.
  std::string audioFile() {
    // The version 1 test compares the file with these same 4096 bytes after removal, so both
    // places must change together.
    wintest::writeFile(path("song.mp3"), std::string(4096, '\x55'));
    return path("song.mp3");
  }
};

// BSTR variables a host passes by reference, freed at the end.
template <size_t N>
struct Variables {
  std::array<BSTR, N> text{};
  explicit Variables(const char* initial) {
    // Each variable gets a string of its own, since the called method may free and replace it. The
    // destructor frees whatever is there at the end.
    for (BSTR& t : text) t = SysAllocString(wide(initial).c_str());
  }
  ~Variables() {
    for (BSTR t : text) SysFreeString(t);
  }
};

TEST_F(OcxTags, Id3v2UnicodeFieldsGoRoundAndRemovalLeavesTheCallersValues) {
  Control control;
  const std::string file = audioFile();
  // In the order of the method's arguments after the filename, Track to Composer; the read passes
  // its variables in the same order, so index i matches on both sides.
  const std::array<std::string, 12> fields = {
      "07",  "Grüße aus Köln",        "Ærøskøbing ☃", "Альбом", "1999",  "Electro", "コメント",
      "vek", "https://example.org/ü", "© 2026",       "Zoë",    "Dvořák"};
  std::vector<Arg> write;
  write.emplace_back(file);
  for (const std::string& field : fields) write.emplace_back(field);
  const CallResult written = control.call(L"Write_ID3_v2_tag", std::move(write));
  ASSERT_EQ(written.hr, S_OK);
  EXPECT_EQ(written.number(), 0);

  Variables<12> read("old");
  auto readTag = [&] {
    std::vector<Arg> args;
    args.emplace_back(file);
    for (BSTR& t : read.text) args.push_back(Arg::ref(&t));
    return control.call(L"Read_ID3_v2_tag", std::move(args));
  };
  const CallResult got = readTag();
  ASSERT_EQ(got.hr, S_OK);
  EXPECT_EQ(got.number(), 0);
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(utf8(read.text[i]), fields[i]) << "field " << i;

  std::vector<Arg> remove;
  remove.emplace_back(file);
  EXPECT_EQ(control.call(L"Remove_ID3V2_tag", std::move(remove)).number(), 0);
  Variables<12> untouched("keep");
  // The lambda refers to read.text, so the "keep" strings are swapped into it. The strings read
  // before move to untouched, which frees them.
  read.text.swap(untouched.text);
  const CallResult none = readTag();
  ASSERT_EQ(none.hr, S_OK);
  EXPECT_NE(none.number(), 0) << "no tag is left";
  for (BSTR t : read.text) EXPECT_EQ(utf8(t), "keep");
  EXPECT_TRUE(control.events().events.empty()) << "tag methods raise no event";
}

TEST_F(OcxTags, Id3v1FieldsAndNumbersComeBackThroughByRefArguments) {
  Control control;
  const std::string file = audioFile();
  std::vector<Arg> write;
  write.emplace_back(file);
  write.emplace_back(5);
  for (const char* text : {"Café", "Beyoncé", "Noël", "2001"}) write.emplace_back(text);
  // The genre number stands between Year and Comment, which is why the read passes text 4 after
  // the genre.
  write.emplace_back(17);
  write.emplace_back("Crème brûlée");
  ASSERT_EQ(control.call(L"Write_ID3_v1_tag", std::move(write)).number(), 0);

  // Neither start value is one that was written, so 5 and 17 must come from the call.
  long track = -1, genre = -1;
  Variables<5> text("old");
  auto readTag = [&](const std::string& name) {
    std::vector<Arg> args;
    args.emplace_back(name);
    args.push_back(Arg::ref(&track));
    for (size_t i = 0; i < 4; ++i) args.push_back(Arg::ref(&text.text[i]));
    args.push_back(Arg::ref(&genre));
    args.push_back(Arg::ref(&text.text[4]));
    return control.call(L"Read_ID3_v1_tag", std::move(args));
  };
  ASSERT_EQ(readTag(file).number(), 0);
  EXPECT_EQ(track, 5);
  EXPECT_EQ(genre, 17);
  const std::array<std::string, 5> expected = {"Café", "Beyoncé", "Noël", "2001", "Crème brûlée"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(utf8(text.text[i]), expected[i]);

  // A file without a tag: the engine's code, and the arguments as they were.
  track = 42;
  const CallResult missing = readTag(path("missing.mp3"));
  ASSERT_EQ(missing.hr, S_OK);
  EXPECT_NE(missing.number(), 0);
  EXPECT_EQ(track, 42);
  EXPECT_EQ(utf8(text.text[0]), "Café");

  std::vector<Arg> remove;
  remove.emplace_back(file);
  EXPECT_EQ(control.call(L"Remove_ID3V1_tag", std::move(remove)).number(), 0);
  // The whole file is compared: writing and removing the tag must leave the audio bytes as they
  // were.
  EXPECT_EQ(wintest::readFile(file), std::string(4096, '\x55'));
}

TEST_F(OcxTags, GenerateId3v1GenreRaises150EventsBeforeItReturns) {
  Control control;
  const CallResult result = control.call(L"Generate_ID3v1Genre");
  ASSERT_EQ(result.hr, S_OK);
  EXPECT_EQ(V_VT(&result.value), VT_EMPTY);
  // No messages are pumped after the call, so the events must have been raised within it.
  const std::vector<Event>& events = control.events().events;
  // One clearing event and 149 names. Genre g is therefore at index g + 1: Rock, genre 17, is
  // events[18].
  ASSERT_EQ(events.size(), 150u);
  EXPECT_EQ(events[0].describe(), "ID3v1GenreList true \"\"");
  EXPECT_EQ(events[1].describe(), "ID3v1GenreList false \"Blues\"");
  EXPECT_EQ(events[18].describe(), "ID3v1GenreList false \"Rock\"");
  EXPECT_EQ(events[148].describe(), "ID3v1GenreList false \"Synthpop\"");
  // The recorder writes into every event's arguments: no later event sees it.
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_FALSE(events[i].clear) << i;
    EXPECT_NE(events[i].text, "overwritten") << i;
  }
}

}  // namespace
}  // namespace vek::ocxtest
