// vek with names and tag texts that are not all Latin-1, as a user meets
// them: the file it touches is exactly the one named, under UTF-8 and under
// single-byte code pages; tag texts go through whole and read the same with
// a second ID3v2 reader (python3-mutagen from Debian); the temporary folder
// may have any name the page can express.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

const std::string kVek = VEK_INSTALLED_PROGRAM;
const std::string kFixtures = VEK_CLI_FIXTURES_DIR;
// Debian's interpreter, which has python3-mutagen (another on PATH may not).
const std::string kDebianPython = "/usr/bin/python3";

using Snapshot = std::map<std::string, Bytes>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class VekText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
  }

  // Runs the installed vek in the work folder under a code page (nullopt:
  // the default) and a temporary folder.
  ProcessResult vek(const std::vector<std::string>& args, std::optional<std::string> page = std::nullopt,
                    std::optional<std::string> tmpdir = std::nullopt) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {work_,
                             {{"TMPDIR", tmpdir.value_or(tmp_)},
                              {"VEK_ANSI_CODEPAGE", page},
                              {"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"VEK_DRIVE_Z", std::nullopt}}});
  }

  // Every file of the work folder by its name's bytes, with its bytes.
  Snapshot snapshot() const {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(work_)) {
      files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
  }

  std::string work(const std::string& name) const { return work_ + "/" + name; }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
  std::string work_ = dir_.file("work");
};

// What mutagen reads from a file's ID3v2 tag: each text frame's first text,
// the comment's text and the user URL.
nlohmann::json readWithMutagen(const std::string& path) {
  static const char* kScript = R"(
import json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False)
out = {}
for frame in tag.values():
    if frame.FrameID == "COMM":
        out["COMM"] = str(frame.text[0])
    elif frame.FrameID == "WXXX":
        out["WXXX"] = frame.url
    elif frame.FrameID.startswith("T"):
        out[frame.FrameID] = str(frame.text[0])
print(json.dumps(out))
)";
  ProcessResult r = runProcess({kDebianPython, "-c", kScript, path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

// The body of the first frame `id` of the ID3v2.3 tag at the start of `file`.
std::optional<Bytes> frameBody(const Bytes& file, const std::string& id) {
  if (file.size() < 10) return std::nullopt;
  const std::size_t end = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
  for (std::size_t at = 10; at + 10 <= end && file[at] != 0;) {
    const std::size_t size =
        (std::size_t{file[at + 4]} << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
    if (std::string(file.begin() + at, file.begin() + at + 4) == id) {
      return Bytes(file.begin() + at + 10, file.begin() + at + 10 + size);
    }
    at += 10 + size;
  }
  return std::nullopt;
}

Bytes utf16WithBom(const std::u16string& text) {
  Bytes out{0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

struct NameCase {
  const char* page;  // nullptr: the default, UTF-8
  std::string name;
  bool expressible;
  std::string named;  // what the refusal names
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << (c.page ? c.page : "default") << " " << c.name; }

class VekNames : public VekText, public ::testing::WithParamInterface<NameCase> {};

// `vek encode` and `vek tag set` change exactly the named file. Beside it lie
// the files that a '?' in place of a character, or the wrong conversion of
// the name, would reach.
TEST_P(VekNames, TouchExactlyTheNamedFile) {
  const NameCase& c = GetParam();
  const std::optional<std::string> page = c.page ? std::optional<std::string>(c.page) : std::nullopt;
  ASSERT_EQ(cli::writeExampleWav(work("a.wav"), 0.3), "");
  for (const char* decoy : {"??.mp3", "?.mp3", "caf?.mp3", "?r?.mp3", "caf\xC3\xA9.mp3", "\xC6r\xF8.mp3", "\x80.mp3",
                            "\x88.mp3", "\xE2\x82\xAC.mp3"}) {
    if (decoy != c.name) writeFile(work(decoy), std::string(300, 'd'));
  }

  Snapshot before = snapshot();
  ProcessResult encode = vek({"encode", "--quiet", "a.wav", c.name}, page);
  Snapshot after = snapshot();
  if (c.expressible) {
    ASSERT_EQ(encode.exitCode, 0) << encode.err;
    ASSERT_TRUE(after.count(c.name));
    EXPECT_TRUE(probeMp3(work(c.name)).decoded);
    after.erase(c.name);
    EXPECT_EQ(after, before);
  } else {
    EXPECT_EQ(encode.exitCode, 2);
    EXPECT_NE(encode.err.find(c.named), std::string::npos) << encode.err;
    EXPECT_EQ(after, before);
    writeFile(work(c.name), std::string(300, 'm'));  // for tag set to refuse
  }

  before = snapshot();
  ProcessResult set = vek({"tag", "set", c.name, "--title", "x"}, page);
  after = snapshot();
  if (c.expressible) {
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(after.at(c.name), before.at(c.name));
    after.erase(c.name);
    before.erase(c.name);
  } else {
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_NE(set.err.find(c.named), std::string::npos) << set.err;
  }
  EXPECT_EQ(after, before);
}

const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC.mp3", kAero = "\xC3\x86r\xC3\xB8.mp3",
                  kSmile = "\xF0\x9F\x98\x80.mp3", kCafeLatin1 = "caf\xE9.mp3", kEuro = "\xE2\x82\xAC.mp3";

INSTANTIATE_TEST_SUITE_P(
    Table, VekNames,
    ::testing::Values(NameCase{nullptr, kTokyo, true, ""}, NameCase{nullptr, kAero, true, ""},
                      NameCase{nullptr, kSmile, true, ""}, NameCase{nullptr, kCafeLatin1, true, ""},
                      NameCase{nullptr, kEuro, true, ""}, NameCase{"ISO-8859-1", kTokyo, false, "(U+6771)"},
                      NameCase{"ISO-8859-1", kAero, true, ""}, NameCase{"ISO-8859-1", kSmile, false, "(U+1F600)"},
                      NameCase{"ISO-8859-1", kCafeLatin1, false, "the byte 0xE9"},
                      NameCase{"ISO-8859-1", kEuro, false, "(U+20AC)"}, NameCase{"CP1251", kTokyo, false, "(U+6771)"},
                      NameCase{"CP1251", kAero, false, "(U+00C6)"}, NameCase{"CP1251", kSmile, false, "(U+1F600)"},
                      NameCase{"CP1251", kCafeLatin1, false, "the byte 0xE9"}, NameCase{"CP1251", kEuro, true, ""}));

// The twelve ID3v2 fields, as vek is given them and as each frame holds them:
// ISO-8859-1 texts stay encoding 0 byte for byte, others are UTF-16.
struct FieldText {
  const char* option;
  const char* json;
  const char* frame;
  std::string text;
  std::optional<Bytes> latin1;  // the ISO-8859-1 bytes, or nullopt for UTF-16
  std::u16string utf16;
};

const std::vector<FieldText>& fieldTexts() {
  static const std::vector<FieldText> fields = {
      {"--title", "Title", "TIT2", "\xE6\x9D\xB1\xE4\xBA\xAC", std::nullopt, u"東京"},
      {"--artist", "Artist", "TPE1", "\xF0\x9F\x98\x80 Band", std::nullopt, u"😀 Band"},
      {"--album", "Album", "TALB", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", std::nullopt, u"Привет"},
      {"--year", "Year", "TYER", "2025", Bytes{'2', '0', '2', '5'}, u""},
      {"--track", "Track", "TRCK", "3/12", Bytes{'3', '/', '1', '2'}, u""},
      {"--genre", "Genre", "TCON", "J-Pop \xE6\x97\xA5", std::nullopt, u"J-Pop 日"},
      {"--comment", "Comment", "COMM", "\xC3\x86r\xC3\xB8 \xC3\xA9t\xC3\xA9",
       Bytes{0xC6, 'r', 0xF8, ' ', 0xE9, 't', 0xE9}, u""},
      {"--composer", "Composer", "TCOM", "Dvo\xC5\x99\xC3\xA1k", std::nullopt, u"Dvořák"},
      {"--original-artist", "OriginalArtist", "TOPE", "Bj\xC3\xB6rk", Bytes{'B', 'j', 0xF6, 'r', 'k'}, u""},
      {"--copyright", "Copyright", "TCOP", "\xC2\xA9 2025", Bytes{0xA9, ' ', '2', '0', '2', '5'}, u""},
      {"--url", "URL", "WXXX", "http://example.org/\xC3\xBC", Bytes{}, u""},
      {"--encoded-by", "EncodedBy", "TENC", "vek \xE3\x82\xA8", std::nullopt, u"vek エ"},
  };
  return fields;
}

TEST_F(VekText, TwelveFieldsRoundTripAndReadAlikeWithMutagen) {
  ASSERT_EQ(cli::writeExampleWav(work("a.wav"), 0.3), "");
  ASSERT_EQ(vek({"encode", "--quiet", "a.wav", "song.mp3"}).exitCode, 0);
  std::vector<std::string> args = {"tag", "set", "song.mp3", "--v2"};
  for (const FieldText& f : fieldTexts()) {
    args.push_back(f.option);
    args.push_back(f.text);
  }
  ProcessResult set = vek(args);
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err, "");

  ProcessResult show = vek({"tag", "show", "song.mp3", "--json"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  const auto shown = nlohmann::json::parse(show.out)["id3v2"];
  const auto other = readWithMutagen(work("song.mp3"));
  const Bytes file = readFile(work("song.mp3"));
  for (const FieldText& f : fieldTexts()) {
    SCOPED_TRACE(f.frame);
    EXPECT_EQ(shown[f.json], f.text);
    EXPECT_EQ(other[f.frame], f.text);
    const auto body = frameBody(file, f.frame);
    ASSERT_TRUE(body.has_value());
    const std::string id = f.frame;
    const std::size_t skip = id == "COMM" ? 4 : 1;  // encoding byte, a comment's language
    if (id == "WXXX") {
      const Bytes url = Bytes{0, 0} + bytesOf("http://example.org/") + Bytes{0xFC};
      EXPECT_EQ(*body, url);
    } else if (f.latin1) {
      EXPECT_EQ((*body)[0], 0x00);
      EXPECT_EQ(Bytes(body->begin() + skip + (id == "COMM"), body->end()), *f.latin1);
    } else {
      EXPECT_EQ((*body)[0], 0x01);
      EXPECT_EQ(Bytes(body->begin() + skip, body->end()),
                (id == "COMM" ? utf16WithBom(u"") + Bytes{0, 0} : Bytes{}) + utf16WithBom(f.utf16));
    }
  }
  // A URL keeps ISO-8859-1: what it lacks is percent-encoded from UTF-8.
  ProcessResult url = vek({"tag", "set", "song.mp3", "--v2", "--url", "http://\xE4\xBE\x8B.jp/"});
  ASSERT_EQ(url.exitCode, 0) << url.err;
  EXPECT_EQ(readWithMutagen(work("song.mp3"))["WXXX"], "http://%E4%BE%8B.jp/");
  EXPECT_TRUE(probeMp3(work("song.mp3")).decoded);
}

// Another writer's UTF-16 tag: changing the year keeps every other text.
TEST_F(VekText, AnotherWritersUtf16TagKeepsItsTexts) {
  std::filesystem::copy_file(kFixtures + "/utf16-other-writer.mp3", work("f.mp3"));
  nlohmann::json before = readWithMutagen(work("f.mp3"));
  ASSERT_EQ(before["TPE1"], "\xE6\x9D\xB1\xE4\xBA\xAC");
  ProcessResult set = vek({"tag", "set", "f.mp3", "--v2", "--year", "2025"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err, "");
  nlohmann::json after = readWithMutagen(work("f.mp3"));
  before["TYER"] = "2025";
  EXPECT_EQ(after, before);
  ProcessResult show = vek({"tag", "show", "f.mp3", "--json"});
  EXPECT_EQ(nlohmann::json::parse(show.out)["id3v2"]["Comment"], before["COMM"]);
}

// Under a single-byte page vek says which unasked field cannot keep its text,
// and refuses a text it is asked to set that the page cannot hold.
TEST_F(VekText, SingleBytePageWarnsAndRefuses) {
  std::filesystem::copy_file(kFixtures + "/utf16-other-writer.mp3", work("f.mp3"));
  ProcessResult refused = vek({"tag", "set", "f.mp3", "--v2", "--album", "\xE6\x9D\xB1\xE4\xBA\xAC"}, "CP1251");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--album holds '\xE6\x9D\xB1' (U+6771)"), std::string::npos) << refused.err;
  ProcessResult emoji = vek({"tag", "set", "f.mp3", "--comment", "\xF0\x9F\x98\x80"}, "ISO-8859-1");
  EXPECT_EQ(emoji.exitCode, 2);
  EXPECT_NE(emoji.err.find("--comment holds"), std::string::npos) << emoji.err;
  EXPECT_EQ(readFile(work("f.mp3")), readFile(kFixtures + "/utf16-other-writer.mp3"));

  // Привет under CP1251 reaches other readers as itself.
  ProcessResult set = vek(
      {"tag", "set", "f.mp3", "--v2", "--year", "2025", "--title", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      "CP1251");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  for (const char* field : {"artist", "comment", "composer", "original artist", "copyright", "encoded-by"}) {
    EXPECT_NE(set.err.find(std::string("the ID3v2 ") + field + " holds"), std::string::npos) << field << set.err;
  }
  EXPECT_EQ(set.err.find("the ID3v2 album"), std::string::npos) << set.err;  // Cyrillic: CP1251 has it
  EXPECT_EQ(set.err.find("the ID3v2 year"), std::string::npos) << set.err;
  const auto other = readWithMutagen(work("f.mp3"));
  EXPECT_EQ(other["TIT2"], "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(other["TALB"], "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80");
}

// ID3v1 holds ISO-8859-1 under UTF-8: what it lacks is '?', with a warning.
TEST_F(VekText, Id3v1WarnsAboutCharactersItLacks) {
  writeFile(work("f.mp3"), std::string(300, 'a'));
  ProcessResult set =
      vek({"tag", "set", "f.mp3", "--v1", "--title", "\xE6\x9D\xB1\xE4\xBA\xAC", "--artist", "Bj\xC3\xB6rk"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_NE(set.err.find("warning: the ID3v1 title holds '\xE6\x9D\xB1' (U+6771)"), std::string::npos) << set.err;
  EXPECT_EQ(set.err.find("artist"), std::string::npos) << set.err;
  const Bytes file = readFile(work("f.mp3"));
  EXPECT_EQ(Bytes(file.end() - 125, file.end() - 123), bytesOf("??"));
  ProcessResult show = vek({"tag", "show", "f.mp3", "--json"});
  EXPECT_EQ(nlohmann::json::parse(show.out)["id3v1"]["Artist"], "Bj\xC3\xB6rk");
}

// The deployment folder lies in $TMPDIR whatever its name, as long as the
// page can express it; otherwise 70 and nothing is created.
TEST_F(VekText, TemporaryFolderWithCjkName) {
  const std::string cjk = dir_.file("\xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_EQ(mkdir(cjk.c_str(), 0700), 0);
  // Another local user got "??" first, where a '?' for each character lands.
  const std::string taken = dir_.file("??");
  ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
  ASSERT_EQ(chmod(taken.c_str(), 0777), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
  }
  writeFile(work("f.mp3"), std::string(300, 'a'));
  ProcessResult show = vek({"tag", "set", "f.mp3", "--v2", "--title", "t"}, std::nullopt, cjk);
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_TRUE(std::filesystem::is_directory(cjk + "/VekSoftware"));
  EXPECT_TRUE(std::filesystem::is_empty(taken));

  const std::string fresh = dir_.file("\xE6\x9D\xB1");
  ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
  const auto beside = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto namesBefore = beside();
  ProcessResult refused = vek({"tag", "show", "f.mp3"}, "ISO-8859-1", fresh);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err.rfind("error 70:", 0), 0u) << refused.err;
  EXPECT_TRUE(std::filesystem::is_empty(fresh));
  EXPECT_EQ(beside(), namesBefore);
}

}  // namespace
}  // namespace vek::test
