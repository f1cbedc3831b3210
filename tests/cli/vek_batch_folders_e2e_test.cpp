// vek batch on folders (-r), beside its inputs, with -n, and with an output
// folder that cannot be one; every MP3 it writes is decoded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "vek_build_settings.h"

namespace vek::test {
namespace {

// The tests run the installed program whose path the build settings supply, so an install has to
// come before them.
const std::string kVek = VEK_INSTALLED_PROGRAM;
namespace fs = std::filesystem;

class VekBatchFolders : public ::testing::Test {
 protected:
  // The temporary folder must exist before the first run, as isolatedVek() is handed its path.
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessResult vek(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kVek};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, isolatedVek(dir_.path(), tmp_));
  }

  void wav(const std::string& name) {
    // Creating the parent folders first lets a test name a nested file such as "music/a/cd2/y.WAV"
    // directly.
    fs::create_directories(fs::path(dir_.file(name)).parent_path());
    ASSERT_EQ(cli::writeExampleWav(dir_.file(name), 0.5, {}), "");
  }

  // The MP3 files under `folder`, relative to it, sorted.
  std::vector<std::string> mp3sUnder(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_.file(folder))) {
      if (e.path().extension() == ".mp3") found.push_back(e.path().lexically_relative(dir_.file(folder)).string());
    }
    // Directory iteration has no set order, so the list is sorted to be comparable with a literal
    // one.
    std::sort(found.begin(), found.end());
    return found;
  }

  void expectPlays(const std::string& name) {
    Mp3Probe p = probeMp3(dir_.file(name));
    EXPECT_TRUE(p.decoded) << name << ": " << p.error;
  }

  // Members are initialised in the order declared, and tmp_ calls dir_.file(), so dir_ has to come
  // first.
  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(VekBatchFolders, RecursiveKeepsTheTreeUnderTheOutputFolder) {
  wav("music/a/x.wav");
  // The upper-case extension must be recognised too, while notes.txt below must be passed over
  // without failing the batch.
  wav("music/a/cd2/y.WAV");
  wav("music/b/z.wav");
  writeFile(dir_.file("music/notes.txt"), Bytes{'h', 'i'});
  ProcessResult r = vek({"batch", "-r", "-o", "out", "music"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Paths are kept relative to the folder given, whose own name is dropped: music/a/x.wav becomes
  // out/a/x.mp3.
  EXPECT_EQ(mp3sUnder("out"), (std::vector<std::string>{"a/cd2/y.mp3", "a/x.mp3", "b/z.mp3"}));
  for (const char* f : {"out/a/cd2/y.mp3", "out/a/x.mp3", "out/b/z.mp3"}) expectPlays(f);

  // Without -r a folder is refused, before anything is made.
  ProcessResult refused = vek({"batch", "-o", "out2", "music"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("'music' is a folder: give -r"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir_.file("out2")));
}

TEST_F(VekBatchFolders, WithoutAnOutputFolderEachOutputIsBesideItsInput) {
  wav("one.wav");
  wav("sub/two.wav");
  ProcessResult r = vek({"batch", "one.wav", "sub/two.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectPlays("one.mp3");
  expectPlays("sub/two.mp3");
  // Both outputs exist by now, so this run over the whole tree must succeed and leave the same two
  // MP3 files.
  ProcessResult tree = vek({"batch", "-r", "-n", "."});
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_EQ(mp3sUnder("."), (std::vector<std::string>{"one.mp3", "sub/two.mp3"}));
}

TEST_F(VekBatchFolders, NoClobberSkipsAndListsExistingOutputs) {
  wav("a.wav");
  wav("b.wav");
  ASSERT_EQ(vek({"encode", "--quiet", "a.wav", "keep.mp3"}).exitCode, 0);
  ASSERT_EQ(mkdir(dir_.file("out").c_str(), 0700), 0);
  // These three bytes are no MP3, so any write to the file would show. Skipping it still counts as
  // success, and b.wav is encoded as usual.
  writeFile(dir_.file("out/a.mp3"), Bytes{'o', 'l', 'd'});
  ProcessResult batch = vek({"batch", "-n", "-o", "out", "a.wav", "b.wav"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_NE(batch.err.find("vek: batch: skipped 'out/a.mp3': it exists (-n)\n"), std::string::npos) << batch.err;
  EXPECT_EQ(readFile(dir_.file("out/a.mp3")), (Bytes{'o', 'l', 'd'}));
  expectPlays("out/b.mp3");

  // keep.mp3 came from a.wav at the default bit rate. The next runs use another input and 64
  // kbit/s, so equal bytes show that nothing was written, and the final run without -n has to
  // change them.
  const Bytes kept = readFile(dir_.file("keep.mp3"));
  ProcessResult encode = vek({"encode", "-n", "-b", "64", "b.wav", "keep.mp3"});
  EXPECT_EQ(encode.exitCode, 0) << encode.err;
  EXPECT_NE(encode.err.find("skipped 'keep.mp3': it exists (-n)"), std::string::npos) << encode.err;
  EXPECT_EQ(readFile(dir_.file("keep.mp3")), kept);
  // Without -n the output is replaced, as before.
  ASSERT_EQ(vek({"encode", "--quiet", "-b", "64", "b.wav", "keep.mp3"}).exitCode, 0);
  EXPECT_NE(readFile(dir_.file("keep.mp3")), kept);
}

// A file where the output folder (or a folder above it) must be: refused
// before any file is encoded, not after each one.
TEST_F(VekBatchFolders, AnOutputFolderThatIsAFileIsRefusedBeforeAnyEncode) {
  wav("a.wav");
  writeFile(dir_.file("taken"), Bytes{'x'});
  // In the second case the file is a parent of the output folder, yet the message must still name
  // 'taken', the path that is in the way.
  for (const char* out : {"taken", "taken/sub"}) {
    ProcessResult r = vek({"batch", "-o", out, "a.wav"});
    EXPECT_EQ(r.exitCode, 1) << out;
    EXPECT_NE(r.err.find("'taken' is a file, not a folder"), std::string::npos) << r.err;
    // The input's name would appear in a line about its encode, so its absence here and the empty
    // stdout show that the batch stopped earlier.
    EXPECT_EQ(r.err.find("a.wav"), std::string::npos) << "a file was started: " << r.err;
    EXPECT_EQ(r.out, "") << "a summary of encodes: " << r.out;
  }
  EXPECT_EQ(readFile(dir_.file("taken")), (Bytes{'x'}));
}

}  // namespace
}  // namespace vek::test
