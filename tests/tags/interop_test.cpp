// Tags we write, read by a second implementation: libmpg123's ID3 parser, on
// files whose tag is followed by real MP3 frames from libmp3lame. Also the
// other way round: the hand-made fixtures read by libmpg123 as we read them.
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/code_page.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

// A third of a second of a 440 Hz tone as MPEG-1 Layer III frames, without
// any tag of LAME's own.
Bytes mp3Frames() {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  EXPECT_EQ(lame_init_params(lame), 0);
  std::vector<short> left(14700), right(14700);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = right[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  }
  Bytes out(64 * 1024);
  int n = lame_encode_buffer(lame, left.data(), right.data(), static_cast<int>(left.size()), out.data(),
                             static_cast<int>(out.size()));
  EXPECT_GT(n, 0);
  const int flushed = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  out.resize(static_cast<std::size_t>(n + flushed));
  return out;
}

// The first string of an mpg123_string: a frame may hold several, separated
// by zero bytes, and `fill` counts the terminators.
std::string str(const mpg123_string* s) {
  if (s == nullptr || s->p == nullptr) return {};
  return std::string(s->p, ::strnlen(s->p, s->fill));
}

struct Mpg123View {
  int version = 0;
  std::map<std::string, std::string> texts;   // frame id -> text (UTF-8)
  std::map<std::string, std::string> extras;  // TXXX description -> text
  std::string comment;
  std::vector<std::tuple<std::string, std::string, Bytes>> pictures;  // mime, description, data
  bool sawId3 = false;
  bool hasV1 = false;
  mpg123_id3v1 v1{};
  std::size_t samples = 0;
};

// Opens the file with libmpg123, decodes it to the end and returns what its
// ID3 parser saw.
Mpg123View readWithMpg123(const std::string& path) {
  Mpg123View view;
  int error = 0;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error), mpg123_delete);
  EXPECT_NE(handle, nullptr);
  mpg123_handle* mh = handle.get();
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_PICTURE | MPG123_QUIET, 0);
  EXPECT_EQ(mpg123_open(mh, path.c_str()), MPG123_OK);
  std::vector<unsigned char> pcm(16384);
  for (;;) {
    std::size_t done = 0;
    const int r = mpg123_read(mh, pcm.data(), pcm.size(), &done);
    view.samples += done / 4;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
  }
  view.sawId3 = (mpg123_meta_check(mh) & MPG123_ID3) != 0;
  mpg123_id3v1* v1 = nullptr;
  mpg123_id3v2* v2 = nullptr;
  EXPECT_EQ(mpg123_id3(mh, &v1, &v2), MPG123_OK);
  if (v1 != nullptr) {
    view.hasV1 = true;
    view.v1 = *v1;
  }
  if (v2 != nullptr) {
    view.version = v2->version;
    for (std::size_t i = 0; i < v2->texts; ++i) {
      view.texts.emplace(std::string(v2->text[i].id, 4), str(&v2->text[i].text));
    }
    for (std::size_t i = 0; i < v2->extras; ++i) {
      view.extras.emplace(str(&v2->extra[i].description), str(&v2->extra[i].text));
    }
    view.comment = str(v2->comment);
    for (std::size_t i = 0; i < v2->pictures; ++i) {
      const auto& p = v2->picture[i];
      view.pictures.emplace_back(str(&p.mime_type), str(&p.description), Bytes(p.data, p.data + p.size));
    }
  }
  mpg123_close(mh);
  return view;
}

std::size_t tagLength(const Bytes& file) {
  if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3') return 0;
  const std::size_t size = (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
  return 10 + size + ((file[3] == 4 && (file[5] & 0x10)) ? 10 : 0);
}

class Interop : public ::testing::Test {
 protected:
  Interop() : frames_(mp3Frames()) { std::filesystem::create_directory(dir_.file("deploy")); }
  void TearDown() override { EXPECT_EQ(tagCall("v2cleanup"), 0); }

  // A fixture's tag followed by real frames.
  Bytes fixtureWithFrames(const std::string& name) {
    const Bytes fixture = readFile(fixturePath(name));
    return Bytes(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(tagLength(fixture))) + frames_;
  }

  int32_t setId3v2(const std::map<std::string, std::string>& fields) {
    tagCall("definetempfolder", dir_.windows("deploy"));
    tagCall("v2cleanup");
    for (const auto& field : kV2Fields) {
      auto it = fields.find(field);
      tagCall("wv2" + field, it == fields.end() ? std::string() : it->second);
    }
    const int32_t result = tagCall("setid3v2", dir_.windows("song.mp3"));
    tagCall("v2cleanup");
    return result;
  }

  TempDir dir_;
  const Bytes frames_;
};

TEST_F(Interop, OurTagReadsAsWrittenAndTheAudioStillDecodes) {
  writeFile(dir_.file("song.mp3"), frames_);
  const size_t plainSamples = readWithMpg123(dir_.file("song.mp3")).samples;
  ASSERT_GT(plainSamples, 10000u);

  // Texts in the default code page, UTF-8: ISO-8859-1 ones (written as
  // encoding 0) and CJK, emoji and Cyrillic ones (written as UTF-16).
  const std::map<std::string, std::string> fields{
      {"Composer", "Dvo\xC5\x99\xC3\xA1k"},
      {"OriginalArtist", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"Copyright", "\xC2\xA9 2024 Vek"},
      {"URL", "http://vek.example/"},
      {"EncodedBy", "LAME 3.100"},
      {"Comment", "\xF0\x9F\x98\x80 comment"},
      {"Genre", "Jazz Fusion"},
      {"Year", "2024"},
      {"Album", "\xC3\x85lbum"},
      {"Artist", "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"Title",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"Track", "3/12"}};
  ASSERT_EQ(setId3v2(fields), 0);

  const Mpg123View view = readWithMpg123(dir_.file("song.mp3"));
  ASSERT_TRUE(view.sawId3);
  EXPECT_EQ(view.version, 3);
  const std::map<std::string, std::string> byFrame{
      {"TCOM", "Composer"}, {"TOPE", "OriginalArtist"}, {"TCOP", "Copyright"}, {"TENC", "EncodedBy"},
      {"TCON", "Genre"},    {"TYER", "Year"},           {"TALB", "Album"},     {"TPE1", "Artist"},
      {"TIT2", "Title"},    {"TRCK", "Track"}};
  for (const auto& [id, field] : byFrame) {
    ASSERT_TRUE(view.texts.count(id)) << id;
    EXPECT_EQ(view.texts.at(id), platform::fromAnsi(fields.at(field))) << id;
  }
  EXPECT_EQ(view.comment, platform::fromAnsi(fields.at("Comment")));
  // libmpg123 keeps no URL frames; our own reader checks "WXXX".
  EXPECT_EQ(view.samples, plainSamples);
}

TEST_F(Interop, ReplacedVersion24TagKeepsItsOtherFramesReadable) {
  writeFile(dir_.file("song.mp3"), fixtureWithFrames("v24-utf8-synchsafe.mp3"));
  const Mpg123View before = readWithMpg123(dir_.file("song.mp3"));
  ASSERT_EQ(before.version, 4);
  // The Year as read from the 2.4 tag's TDRC, unchanged.
  ASSERT_EQ(setId3v2({{"Title", "New title"}, {"Year", "2004-05-06"}}), 0);

  const Mpg123View after = readWithMpg123(dir_.file("song.mp3"));
  EXPECT_EQ(after.version, 3);
  EXPECT_EQ(after.texts.at("TIT2"), "New title");
  // TDRC, which 2.3 lacks, as the 2.3 frames of its year and day.
  EXPECT_EQ(after.texts.count("TDRC"), 0u);
  EXPECT_EQ(after.texts.at("TYER"), "2004");
  EXPECT_EQ(after.texts.at("TDAT"), "0605");
  // Carried over from the 2.4 tag, UTF-8 turned into UTF-16.
  EXPECT_EQ(after.extras, before.extras);
  EXPECT_EQ(after.extras.at("Stimmung"), "ruhig äöü");
  ASSERT_EQ(after.pictures.size(), 1u);
  EXPECT_EQ(after.pictures, before.pictures);
  EXPECT_EQ(std::get<1>(after.pictures[0]), "Hülle");
  EXPECT_EQ(after.samples, before.samples);
}

// A libmpg123 text (UTF-8) in the ANSI code page, as our fields hold it.
std::string ansi(const std::string& utf8) { return platform::toAnsi(utf8); }

TEST_F(Interop, HandMadeFixturesReadAlikeByBoth) {
  // Field -> frame for the fields libmpg123 reports. Not compared: a 2.3 tag
  // unsynchronised as a whole (libmpg123 undoes it frame by frame over sizes
  // that count the bytes before unsynchronisation, and loses bytes), and 2.4
  // tags with plain sizes (libmpg123 refuses them; we read them leniently).
  const std::map<std::string, std::string> frames{
      {"Title", "TIT2"}, {"Artist", "TPE1"}, {"Album", "TALB"}, {"Composer", "TCOM"}, {"Track", "TRCK"}};
  for (const char* name : {"v23-utf16-bom.mp3", "v24-utf8-synchsafe.mp3", "v24-unsync-dli.mp3"}) {
    writeFile(dir_.file("song.mp3"), fixtureWithFrames(name));
    const Mpg123View view = readWithMpg123(dir_.file("song.mp3"));
    ASSERT_TRUE(view.sawId3) << name;
    ASSERT_EQ(tagCall("getid3v2", dir_.windows("song.mp3")), 0) << name;
    int compared = 0;
    for (const auto& [field, id] : frames) {
      const auto it = view.texts.find(id);
      EXPECT_EQ(fetchV2(field), it == view.texts.end() ? std::string() : ansi(it->second)) << name << " " << id;
      compared += it != view.texts.end();
    }
    EXPECT_GE(compared, 2) << name;
    EXPECT_EQ(fetchV2("Comment"), ansi(view.comment)) << name;
    tagCall("v2cleanup");
  }
}

TEST_F(Interop, OurId3v1TrailerReadsAsWritten) {
  writeFile(dir_.file("song.mp3"), frames_);
  tagCall("wv1Title", std::string("Title \xE9t\xE9"));
  tagCall("wv1Artist", std::string("Artist"));
  tagCall("wv1Album", std::string("Album"));
  tagCall("wv1Year", std::string("1999"));
  tagCall("wv1Track", numberArg(9));
  tagCall("wv1Comment", std::string("A comment"));
  tagCall("wv1Genre", numberArg(148));
  ASSERT_EQ(tagCall("setid3v1", dir_.windows("song.mp3")), 0);

  const Mpg123View view = readWithMpg123(dir_.file("song.mp3"));
  ASSERT_TRUE(view.hasV1);
  EXPECT_EQ(std::string(view.v1.tag, 3), "TAG");
  EXPECT_EQ(std::string(view.v1.title, strnlen(view.v1.title, 30)), "Title \xE9t\xE9");
  EXPECT_EQ(std::string(view.v1.artist, strnlen(view.v1.artist, 30)), "Artist");
  EXPECT_EQ(std::string(view.v1.year, 4), "1999");
  EXPECT_EQ(view.v1.comment[28], 0);
  EXPECT_EQ(static_cast<uint8_t>(view.v1.comment[29]), 9);  // the ID3v1.1 track
  EXPECT_EQ(view.v1.genre, 255);                            // no genre
}

}  // namespace
}  // namespace vek::test
