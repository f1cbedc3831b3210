// vek's tag commands on many files at once: each file on its own, a file
// that fails named, the others done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "vek_build_settings.h"

namespace vek::test {
namespace {

// Runs the installed vek as a child process and judges it by exit code, output and the bytes of
// the files it leaves. The fixture gives each test a folder of its own, where makeFiles encodes
// one untagged plain.mp3 and copies it under the names a test asks for. plain.mp3 itself is not
// passed to a tag command, so comparing a copy with it byte for byte shows whether that copy was
// changed. A file that fails gives exit code 1 after the other files are done; a usage error gives
// 2.
const std::string kVek = VEK_INSTALLED_PROGRAM;

class VekManyFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessResult vek(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, isolatedVek(dir_.path(), tmp_));
  }

  // Untagged MP3 files of the given names, and "b.wav", a WAV file that
  // `tag set` refuses (a tag would break its format).
  void makeFiles(const std::vector<std::string>& mp3s) {
    ASSERT_EQ(cli::writeExampleWav(dir_.file("b.wav"), 0.5, {}), "");
    ASSERT_EQ(vek({"encode", "--quiet", "b.wav", "plain.mp3"}).exitCode, 0);
    // copy_file throws when the target exists, so the names must be distinct and must not include
    // plain.mp3.
    for (const std::string& name : mp3s) std::filesystem::copy_file(dir_.file("plain.mp3"), dir_.file(name));
  }

  // The JSON lines of `tag show --json` on several files.
  static std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    // parse throws on a line that is not JSON, so a stray message on standard output fails the
    // test; empty output gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  TempDir dir_;
  // Initialised from dir_, which must therefore stay declared before it.
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(VekManyFiles, SetWithAFailingFileInTheMiddleDoesTheOthers) {
  makeFiles({"a.mp3", "c.mp3"});
  const Bytes wavBefore = readFile(dir_.file("b.wav"));
  // The refused file stands between two good ones: a.mp3 shows the work before the failure is
  // kept, c.mp3 that the run goes on after it.
  ProcessResult set = vek({"tag", "set", "a.mp3", "b.wav", "c.mp3", "--album", "X"});
  EXPECT_EQ(set.exitCode, 1);
  EXPECT_NE(set.err.find("vek: b.wav: not an MP3 file"), std::string::npos) << set.err;
  // The newline in the searched text pins the end of the list: no second name may follow 'b.wav'.
  EXPECT_NE(set.err.find("vek: tag set: 1 of 3 files not done: 'b.wav'\n"), std::string::npos) << set.err;
  EXPECT_EQ(readFile(dir_.file("b.wav")), wavBefore);

  ProcessResult show = vek({"tag", "show", "--json", "a.mp3", "c.mp3"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  std::vector<nlohmann::json> lines = jsonLines(show.out);
  ASSERT_EQ(lines.size(), 2u) << show.out;
  const char* names[] = {"a.mp3", "c.mp3"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i]["file"], names[i]);
    EXPECT_EQ(lines[i]["id3v1"]["Album"], "X");
    EXPECT_EQ(lines[i]["id3v2"]["Album"], "X");
  }
}

TEST_F(VekManyFiles, ShowNamesEachFileAndTheOneThatCannotBeRead) {
  makeFiles({"a.mp3", "c.mp3"});
  // Only c.mp3 gets a tag, so the two files' outputs differ and a mix-up would show.
  ASSERT_EQ(vek({"tag", "set", "c.mp3", "--v1", "--title", "T"}).exitCode, 0);
  ProcessResult text = vek({"tag", "show", "a.mp3", "missing.mp3", "c.mp3"});
  EXPECT_EQ(text.exitCode, 1);
  // rfind from position 0 can match only at the start, so this is a prefix test; it also shows
  // that missing.mp3 gets no heading between the two.
  EXPECT_EQ(text.out.rfind("==> a.mp3 <==\nNo ID3v1 tag.\nNo ID3v2 tag.\n\n==> c.mp3 <==\nID3v1 tag:\n", 0), 0u)
      << text.out;

  ProcessResult json = vek({"tag", "show", "a.mp3", "missing.mp3", "c.mp3", "--json"});
  EXPECT_EQ(json.exitCode, 1);
  std::vector<nlohmann::json> lines = jsonLines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  EXPECT_EQ(lines[0]["file"], "a.mp3");
  EXPECT_EQ(lines[1]["file"], "c.mp3");
  EXPECT_EQ(lines[1]["id3v1"]["Title"], "T");
  EXPECT_NE(json.err.find("missing.mp3"), std::string::npos) << json.err;
  EXPECT_NE(json.err.find("1 of 3 files not done: 'missing.mp3'"), std::string::npos) << json.err;
}

TEST_F(VekManyFiles, RemoveTakesTheTagsOfEachFile) {
  makeFiles({"a.mp3", "c.mp3"});
  ASSERT_EQ(vek({"tag", "set", "a.mp3", "c.mp3", "--title", "T", "--composer", "C"}).exitCode, 0);
  // Without this check, a set that wrote nothing would let the comparisons after the removal pass.
  ASSERT_FALSE(filesEqual(dir_.file("plain.mp3"), dir_.file("a.mp3")));
  ProcessResult remove = vek({"tag", "remove", "a.mp3", "missing.mp3", "c.mp3"});
  EXPECT_EQ(remove.exitCode, 1);
  EXPECT_NE(remove.err.find("1 of 3 files not done: 'missing.mp3'"), std::string::npos) << remove.err;
  EXPECT_TRUE(filesEqual(dir_.file("plain.mp3"), dir_.file("a.mp3")));
  EXPECT_TRUE(filesEqual(dir_.file("plain.mp3"), dir_.file("c.mp3")));
}

// A usage error is the command line's, not a file's: nothing is written.
TEST_F(VekManyFiles, AUsageErrorStopsBeforeAnyFile) {
  makeFiles({"a.mp3", "c.mp3"});
  ProcessResult set = vek({"tag", "set", "a.mp3", "c.mp3", "--genre", "Not a genre"});
  EXPECT_EQ(set.exitCode, 2);
  EXPECT_TRUE(filesEqual(dir_.file("plain.mp3"), dir_.file("a.mp3")));
  EXPECT_TRUE(filesEqual(dir_.file("plain.mp3"), dir_.file("c.mp3")));
}

}  // namespace
}  // namespace vek::test
