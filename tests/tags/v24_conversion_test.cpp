// An ID3v2.4 tag of another writer (python3-mutagen) edited as vek edits it:
// every field read, one changed, the tag written back as ID3v2.3. The frames
// 2.3 lacks are converted (TDRC, TDOR, TIPL, TMCL) or left out and listed;
// everything else stays. Checked byte for byte and read back by mutagen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

using Fields = std::map<std::string, std::string>;

// Debian's interpreter, which has python3-mutagen (another on PATH may not).
constexpr const char* kDebianPython = "/usr/bin/python3";

// Every frame of the file's ID3v2 tag as mutagen reads it, without its
// translation between versions: id -> its texts (a picture: mime, type,
// description and data length), and "version".
nlohmann::json readWithMutagen(const std::string& path) {
  static const char* kScript = R"(
import json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False)
out = {"version": "2.%d" % tag.version[1]}
for frame in tag.values():
    if frame.FrameID == "APIC":
        out["APIC"] = [frame.mime, str(int(frame.type)), frame.desc, str(len(frame.data))]
    elif frame.FrameID in ("TIPL", "TMCL", "IPLS"):
        out[frame.FrameID] = [x for pair in frame.people for x in pair]
    elif frame.FrameID == "TXXX":
        out["TXXX:" + frame.desc] = [str(t) for t in frame.text]
    else:
        out[frame.FrameID] = [str(t) for t in frame.text]
print(json.dumps(out, sort_keys=True, ensure_ascii=False))
)";
  const std::string command = std::string(kDebianPython) + " -c '" + kScript + "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return nullptr;
  std::string output;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (::pclose(pipe) != 0) return nullptr;
  return nlohmann::json::parse(output);
}

// vek's tag set: every field read, `changes` applied, all written back.
int32_t editAsVekDoes(const TempDir& dir, const std::string& file, const Fields& changes) {
  EXPECT_EQ(tagCall("getid3v2", dir.windows(file)), 0);
  Fields fields;
  for (const auto& field : kV2Fields) fields[field] = fetchV2(field);
  for (const auto& [field, text] : changes) fields[field] = text;
  tagCall("definetempfolder", dir.windows("") + "\\");
  tagCall("v2cleanup");
  for (const auto& field : kV2Fields) tagCall("wv2" + field, fields[field]);
  const int32_t result = tagCall("setid3v2", dir.windows(file));
  tagCall("v2cleanup");
  return result;
}

std::string leftOut() {
  const int32_t size = tagCall("v2LeftOutsize");
  return size == 0 ? std::string() : tagFetch("v2LeftOut", static_cast<std::size_t>(size) + 1);
}

Bytes latin1Text(const std::string& text) { return Bytes{0} + bytesOf(text); }

Bytes utf16(std::u16string_view text) {
  Bytes out{0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

class V24Edit : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir_.file("song.mp3"), readFile(fixturePath("v24-mutagen.mp3"))); }
  std::string song() const { return dir_.file("song.mp3"); }
  TempDir dir_;
};

}  // namespace

TEST_F(V24Edit, MutagenReadsTheConvertedFramesAndEveryOtherFrame) {
  const auto before = readWithMutagen(song());
  ASSERT_FALSE(before.is_null()) << "mutagen could not read the fixture";
  std::printf("before: %s\n", before.dump().c_str());
  EXPECT_EQ(before["version"], "2.4");

  ASSERT_EQ(editAsVekDoes(dir_, "song.mp3", {{"Title", "Neu"}}), 0);
  const auto after = readWithMutagen(song());
  ASSERT_FALSE(after.is_null()) << "mutagen could not read the rewritten tag";
  std::printf("after:  %s\n", after.dump().c_str());

  // mutagen skips the empty frames of the fields the tag does not hold.
  const auto expected = nlohmann::json::parse(R"({
    "version": "2.3",
    "TIT2": ["Neu"], "TPE1": ["Zoë"], "TALB": ["Album"],
    "TYER": ["2004"], "TDAT": ["0605"], "TIME": ["0708"], "TORY": ["1999"],
    "IPLS": ["guitar", "Čeněk", "producer", "Ann", "mix", "Bo"],
    "TXXX:Stimmung": ["ruhig"],
    "APIC": ["image/png", "3", "Hülle", "24"]
  })");
  EXPECT_EQ(after, expected);
  EXPECT_EQ(leftOut(), "TSOP TMOO TDEN TDRL");
}

TEST_F(V24Edit, ExactBytesOfTheRewrittenTag) {
  ASSERT_EQ(editAsVekDoes(dir_, "song.mp3", {{"Title", "Neu"}}), 0);
  const Bytes picture = Bytes{1} + bytesOf(std::string("image/png\0\x03", 11)) + utf16(u"Hülle") + Bytes{0, 0} +
                        Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes pictureBody = picture;
  for (uint8_t i = 0; i < 16; ++i) pictureBody.push_back(i);
  const Bytes frames =
      // In the old tag's order, each managed field in place of its old frame.
      frame23("TIT2", latin1Text("Neu")) + frame23("TPE1", latin1Text("Zo\xEB")) +
      frame23("TALB", latin1Text("Album")) +
      // TDRC: the Year field, then the day and the time of that year.
      frame23("TYER", latin1Text("2004")) + frame23("TDAT", latin1Text("0605")) + frame23("TIME", latin1Text("0708")) +
      // TSOP, TMOO, TDEN left out; TDOR is TORY; TDRL left out; TMCL gathered.
      frame23("TORY", latin1Text("1999")) +
      // A carried UTF-8 text is UTF-16 with byte order mark.
      frame23("TXXX", Bytes{1} + utf16(u"Stimmung") + Bytes{0, 0} + utf16(u"ruhig") + Bytes{0, 0}) +
      frame23("APIC", pictureBody) +
      // TMCL and TIPL as one IPLS, in the old tag's order, UTF-16 for the Č.
      frame23("IPLS", Bytes{1} + utf16(u"guitar") + Bytes{0, 0} + utf16(u"Čeněk") + Bytes{0, 0} + utf16(u"producer") +
                          Bytes{0, 0} + utf16(u"Ann") + Bytes{0, 0} + utf16(u"mix") + Bytes{0, 0} + utf16(u"Bo"));
  const Bytes audio = Bytes{0xFF, 0xFB, 0x90, 0x00} + bytesOf("AUDIO");
  const Bytes file = readFile(song());
  ASSERT_GE(file.size(), 10 + frames.size());
  EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 10 + static_cast<std::ptrdiff_t>(frames.size())), frames);
  // The other managed frames follow, empty, then padding and the audio.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'I', 'D', '3', 3}));
  EXPECT_EQ(Bytes(file.end() - 41, file.end() - 32), audio);
}

TEST_F(V24Edit, TheLeftOutListBelongsToTheLastWrite) {
  ASSERT_EQ(editAsVekDoes(dir_, "song.mp3", {{"Title", "Neu"}}), 0);
  EXPECT_EQ(leftOut(), "TSOP TMOO TDEN TDRL");
  // The file is 2.3 now: nothing more to leave out.
  ASSERT_EQ(editAsVekDoes(dir_, "song.mp3", {{"Title", "Again"}}), 0);
  EXPECT_EQ(leftOut(), "");
}

// A changed year takes the old day and time with it: they were the old
// year's, and TDAT/TIME without their TYER would date another day.
TEST_F(V24Edit, ANewYearDropsTheOldDayAndTime) {
  ASSERT_EQ(editAsVekDoes(dir_, "song.mp3", {{"Year", "2010"}}), 0);
  const auto after = readWithMutagen(song());
  ASSERT_FALSE(after.is_null());
  EXPECT_EQ(after["TYER"], nlohmann::json::parse(R"(["2010"])"));
  EXPECT_FALSE(after.contains("TDAT"));
  EXPECT_FALSE(after.contains("TIME"));
}

namespace {

bool holds(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

struct ConversionCase {
  const char* name;
  Bytes frames;                 // of a 2.4 tag
  Fields fields;                // written
  std::vector<Bytes> frames23;  // expected among the new tag's frames
  std::vector<std::string> absent;
  std::string leftOut;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

Bytes utf8Text(const std::string& text) { return Bytes{3} + bytesOf(text); }

class V24Conversion : public ::testing::TestWithParam<ConversionCase> {
 protected:
  TempDir dir_;
};

}  // namespace

TEST_P(V24Conversion, FramesIn23Form) {
  const ConversionCase& c = GetParam();
  writeFile(dir_.file("song.mp3"), tagOf(4, c.frames, 20) + audioBytes());
  tagCall("definetempfolder", dir_.windows("") + "\\");
  tagCall("v2cleanup");
  for (const auto& field : kV2Fields) tagCall("wv2" + field, c.fields.count(field) ? c.fields.at(field) : "");
  ASSERT_EQ(tagCall("setid3v2", dir_.windows("song.mp3")), 0);
  tagCall("v2cleanup");
  const Bytes file = readFile(dir_.file("song.mp3"));
  ASSERT_EQ(file[3], 3);
  for (const auto& frame : c.frames23) EXPECT_TRUE(holds(file, frame)) << std::string(frame.begin(), frame.begin() + 4);
  for (const auto& id : c.absent) EXPECT_FALSE(holds(file, bytesOf(id))) << id;
  EXPECT_EQ(leftOut(), c.leftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, V24Conversion,
    testing::Values(ConversionCase{"DateWithoutTime",
                                   frame24("TDRC", utf8Text("2004-05-06")),
                                   {{"Year", "2004-05-06"}},
                                   {frame23("TYER", latin1Text("2004")), frame23("TDAT", latin1Text("0605"))},
                                   {"TIME", "TDRC"},
                                   ""},
                    ConversionCase{"YearAndMonthOnly",
                                   frame24("TDRC", utf8Text("2004-05")),
                                   {{"Year", "2004-05"}},
                                   {frame23("TYER", latin1Text("2004"))},
                                   {"TDAT", "TIME", "TDRC"},
                                   ""},
                    ConversionCase{"HourWithoutMinute",
                                   frame24("TDRC", utf8Text("2004-05-06T07")),
                                   {{"Year", "2004"}},
                                   {frame23("TYER", latin1Text("2004")), frame23("TDAT", latin1Text("0605"))},
                                   {"TIME"},
                                   ""},
                    // No year to take apart: the Year field is written as it is.
                    ConversionCase{"TimestampWithoutYear",
                                   frame24("TDRC", utf8Text("spring")),
                                   {{"Year", "spring"}},
                                   {frame23("TYER", latin1Text("spring"))},
                                   {"TDAT", "TDRC"},
                                   ""},
                    ConversionCase{"OriginalYear",
                                   frame24("TDOR", Bytes{0} + bytesOf("1999")),
                                   {},
                                   {frame23("TORY", latin1Text("1999"))},
                                   {"TDOR"},
                                   ""},
                    ConversionCase{
                        "OriginalTimeWithoutYear", frame24("TDOR", utf8Text("late")), {}, {}, {"TDOR", "TORY"}, "TDOR"},
                    ConversionCase{"Latin1PeopleStayLatin1",
                                   frame24("TIPL", bytesOf(std::string("\0mix\0Bo", 7))),
                                   {},
                                   {frame23("IPLS", bytesOf(std::string("\0mix\0Bo", 7)))},
                                   {"TIPL"},
                                   ""},
                    // Unsynchronised, with a data-length indicator: still known and left out.
                    ConversionCase{"FlaggedFrameLeftOut",
                                   frame24("RVA2", Bytes{0, 0, 0, 5, 'x', 0xFF, 0x00, 0x01, 0x02}, 0, 0x03) +
                                       frame24("TSST", utf8Text("Part 1")) + frame24("TSST", utf8Text("Part 2")),
                                   {},
                                   {},
                                   {"RVA2", "TSST"},
                                   "RVA2 TSST"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

}  // namespace vek::test
