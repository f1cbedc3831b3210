// The damaged-file corpus (corpus/, written by make_corpus.py with the table
// of expected results corpus/expected.tsv) run through every command that
// reads a file, in the built engine library: "passfiles", "getid3v1",
// "setid3v1", "removeid3v1", "getid3v2", "setid3v2", "remove_id3v2_tag".
//
// Each command gives the result the table holds; nothing crashes (and under
// AddressSanitizer nothing is read or written out of bounds, the fetched
// texts included, which go into buffers of exactly the room the control
// gives); the folder tree afterwards differs from the one before only where
// the command must write: a failed command changes nothing, a read changes
// nothing, a successful write changes only its target, and that exactly as
// its tag kind says; and "v2cleanup" finds every counted buffer given back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/engine/engine_harness.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/v2_store_order.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = VEK_RELIABILITY_CORPUS;

struct CorpusFile {
  std::string name;
  std::map<std::string, int32_t> results;  // by command
  size_t tagLength = 0;                    // the leading ID3v2 tag, 0 when none
};

void PrintTo(const CorpusFile& file, std::ostream* os) { *os << file.name; }

std::vector<CorpusFile> loadTable() {
  std::vector<CorpusFile> files;
  std::ifstream in(kCorpus + "/expected.tsv");
  std::string line;
  std::vector<std::string> commands;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (line.rfind("# ", 0) == 0) {
      std::string word;
      fields >> word >> word;  // "#", "file"
      while (fields >> word && word != "tag") commands.push_back(word);
      continue;
    }
    CorpusFile file;
    fields >> file.name;
    for (const auto& command : commands) fields >> file.results[command];
    fields >> file.tagLength;
    files.push_back(file);
  }
  return files;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

bool hasTrailer(const Bytes& b) { return b.size() >= 128 && std::memcmp(&b[b.size() - 128], "TAG", 3) == 0; }

uint32_t synchsafeAt(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 21) | (uint32_t{b[at + 1]} << 14) | (uint32_t{b[at + 2]} << 7) | b[at + 3];
}

constexpr auto& kV2Fields = test::kV2StoreOrder;

class Corpus : public testing::TestWithParam<CorpusFile> {
 protected:
  Corpus() {
    fs::create_directories(d_.file("work"));
    fs::create_directories(d_.file("temp"));
    fs::create_directories(d_.file("out"));
  }

  int32_t text(const char* keyword, const std::string& value) {
    return engine_(keyword, reinterpret_cast<intptr_t>(value.c_str()));
  }

  // Each field fetched as the control fetches it, into a buffer of exactly
  // its size plus 10 bytes (the engine's side of the contract: a size is
  // never smaller than its text).
  void fetchV2Fields() {
    for (const char* field : kV2Fields) {
      const int32_t size = engine_((std::string("v2") + field + "size").c_str());
      ASSERT_GE(size, 0) << field;
      std::vector<char> buffer(static_cast<size_t>(size) + 10, '\x7f');
      EXPECT_EQ(engine_((std::string("v2") + field).c_str(), reinterpret_cast<intptr_t>(buffer.data())), 0);
      EXPECT_LE(::strnlen(buffer.data(), buffer.size()), static_cast<size_t>(size)) << field;
    }
  }

  // The ID3v1 texts into buffers of 31 bytes: no text of a trailer is longer
  // than 30 characters.
  void fetchV1Fields() {
    for (const char* field : {"v1Title", "v1Artist", "v1Album", "v1Year", "v1Comment"}) {
      std::vector<char> buffer(31, '\x7f');
      EXPECT_EQ(engine_(field, reinterpret_cast<intptr_t>(buffer.data())), 0);
      EXPECT_LT(::strnlen(buffer.data(), buffer.size()), buffer.size()) << field;
    }
    EXPECT_GE(engine_("v1Genre"), 0);
    EXPECT_LE(engine_("v1Genre"), 148);
    EXPECT_GE(engine_("v1Track"), 0);
    EXPECT_LE(engine_("v1Track"), 255);
  }

  Deployment d_;
  EngineLibrary engine_{d_.dir()};
};

TEST_P(Corpus, EveryCommandGivesItsResultAndWritesOnlyWhereItMust) {
  const CorpusFile& file = GetParam();
  const Bytes original = readFile(kCorpus + "/" + file.name);
  ASSERT_TRUE(fileExists(kCorpus + "/" + file.name));
  const std::string local = d_.file("work/" + file.name);
  const std::string target = d_.windows("work/" + file.name);
  const std::string workEntry = "work/" + file.name;

  for (const auto& [command, expected] : file.results) {
    SCOPED_TRACE(command);
    writeFile(local, original);
    const Snapshot before = snapshot(d_.dir().path());
    int32_t result;
    if (command == "passfiles") {
      result = engine_.encode(target, d_.windows("out/out.mp3"));
    } else if (command == "setid3v1") {
      text("wv1Title", "Corpus title");
      engine_("wv1Track", 9);
      text("wv1Comment", "Corpus comment");
      engine_("wv1Genre", 17);
      result = text("setid3v1", target);
    } else if (command == "setid3v2") {
      text("definetempfolder", d_.windows("temp"));
      engine_("v2cleanup");
      for (const char* field : kV2Fields) text((std::string("wv2") + field).c_str(), std::string(field) + " new");
      result = text("setid3v2", target);
    } else if (command == "remove_id3v2_tag") {
      text("definetempfolder", d_.windows("temp"));
      result = text("remove_id3v2_tag", target);
    } else {
      result = text(command.c_str(), target);
    }
    EXPECT_EQ(result, expected);

    if (result == 0 && command == "getid3v2") fetchV2Fields();
    if (result == 0 && command == "getid3v1") fetchV1Fields();
    EXPECT_EQ(engine_("v2cleanup"), 0) << "counted buffers still taken";

    Snapshot after = snapshot(d_.dir().path());
    const Bytes now = readFile(local);
    if (command == "passfiles" && result == 0) {
      EXPECT_EQ(after.erase("out/out.mp3"), 1u) << "no output file";
      // An MPEG-1 Layer III stream; a file with no samples gives only the
      // flush's one frame, too short for libmpg123 to find its format.
      const Bytes mp3 = readFile(d_.file("out/out.mp3"));
      ASSERT_GE(mp3.size(), 4u);
      EXPECT_EQ(mp3[0], 0xFF);
      EXPECT_EQ(mp3[1] & 0xFE, 0xFA);
      if (mp3.size() > 2000) {
        const Mp3Probe probe = probeMp3(d_.file("out/out.mp3"));
        EXPECT_TRUE(probe.decoded) << probe.error;
      }
      fs::remove(d_.file("out/out.mp3"));
    }
    // A successful write changes its target, as checked below, and nothing else.
    const bool writes = result == 0 && (command == "setid3v1" || command == "removeid3v1" || command == "setid3v2" ||
                                        command == "remove_id3v2_tag");
    if (writes) {
      after[workEntry] = before.at(workEntry);
    } else {
      EXPECT_EQ(now, original) << "the file was changed";
    }
    EXPECT_EQ(after, before) << snapshotDiff(before, after);
    if (!writes) continue;

    if (command == "setid3v1") {
      const size_t kept = hasTrailer(original) ? original.size() - 128 : original.size();
      ASSERT_EQ(now.size(), kept + 128);
      EXPECT_EQ(slice(now, 0, kept), slice(original, 0, kept));
      EXPECT_EQ(std::string(now.begin() + kept, now.begin() + kept + 15), "TAGCorpus title");
    } else if (command == "removeid3v1") {
      const size_t kept = hasTrailer(original) ? original.size() - 128 : original.size();
      EXPECT_EQ(now, slice(original, 0, kept));
    } else if (command == "setid3v2") {
      ASSERT_GE(now.size(), 10u);
      EXPECT_EQ(slice(now, 0, 6), (Bytes{'I', 'D', '3', 3, 0, 0}));
      const size_t tag = 10 + synchsafeAt(now, 6);
      ASSERT_EQ(now.size(), tag + original.size() - file.tagLength);
      EXPECT_EQ(slice(now, tag, now.size()), slice(original, file.tagLength, original.size()));
      // The new tag reads back.
      EXPECT_EQ(text("getid3v2", target), 0);
      std::vector<char> title(300);
      engine_("v2Title", reinterpret_cast<intptr_t>(title.data()));
      EXPECT_STREQ(title.data(), "Title new");
      EXPECT_EQ(engine_("v2cleanup"), 0);
    } else if (command == "remove_id3v2_tag") {
      EXPECT_EQ(now, slice(original, file.tagLength, original.size()));
    }
  }
}

std::string nameOf(const testing::TestParamInfo<CorpusFile>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, Corpus, testing::ValuesIn(loadTable()), nameOf);

// The table covers every file of the corpus, and the corpus every row.
TEST(CorpusTable, NamesEveryFileOfTheCorpus) {
  std::set<std::string> inTable, inFolder;
  for (const auto& file : loadTable()) inTable.insert(file.name);
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().filename() != "expected.tsv") inFolder.insert(entry.path().filename());
  }
  EXPECT_EQ(inTable, inFolder);
  EXPECT_FALSE(inTable.empty());
}

}  // namespace
}  // namespace vek::test
