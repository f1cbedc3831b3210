// The installed tree as other programs meet it: its layout, vek found through
// its run path (also after the tree has moved), and the example host built
// with the CMake package and with vek.pc, encoding a real WAV file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

// Both values come from build definitions. kLib is a path relative to kPrefix: the tests join them
// as kPrefix + "/" + kLib.
const std::string kPrefix = VEK_TEST_PREFIX;
const std::string kLib = VEK_LIBDIR;

// Each test gets a fixture of its own, so its build tree, WAV input and MP3 output stay in a
// separate temporary folder, which is also the working directory of the programs it runs.
class Package : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test starts without its TMPDIR
  // folder.
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessOptions options() const {
    // LD_LIBRARY_PATH is given no value, since a library found through it would hide a broken run
    // path.
    return {dir_.path(), {{"TMPDIR", tmp_}, {"LD_LIBRARY_PATH", std::nullopt}, {"DISPLAY", std::nullopt}}};
  }

  ProcessResult run(const std::vector<std::string>& argv) { return runProcess(argv, options()); }
  // For commands that need shell syntax such as export or $(...); run() passes its arguments as
  // they are, with no quoting.
  ProcessResult shell(const std::string& command) { return run({"/bin/sh", "-c", command}); }

  // Runs a built example host on a short WAV file and checks what it wrote.
  void expectExampleEncodes(const std::string& program) {
    // writeExampleWav returns an error text, so the empty string means success.
    ASSERT_EQ(cli::writeExampleWav(dir_.file("in.wav"), 1.0), "");
    ProcessResult r = run({program, "in.wav", "out.mp3", "Example title"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("title: Example title\n"), std::string::npos) << r.out;
    Mp3Probe p = probeMp3(dir_.file("out.mp3"));
    ASSERT_TRUE(p.decoded) << p.error;
    // MP3 audio comes in whole frames, so the decoded length need not be exactly one second; 0.9
    // to 1.1 passes.
    EXPECT_NEAR(p.seconds(), 1.0, 0.1);
  }

  TempDir dir_;
  // Must stay declared after dir_: members are initialised in declaration order, and this
  // initialiser calls dir_.file().
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(Package, InstalledLayout) {
  for (const std::string& file :
       std::vector<std::string>{"bin/vek", kLib + "/zoraz3ada100s.so", "include/vek/VekEncode.h",
                                "include/vek/messages.h", "include/vek/environment.h", "include/vek/result_codes.h",
                                "include/vek/id3_genres.h", kLib + "/cmake/vek/vekConfig.cmake",
                                kLib + "/cmake/vek/vekConfigVersion.cmake", kLib + "/pkgconfig/vek.pc"}) {
    // A non-fatal check, so one run names every missing file.
    EXPECT_TRUE(std::filesystem::exists(kPrefix + "/" + file)) << file;
  }
}

TEST_F(Package, VekFindsTheControlThroughItsRunPathAlsoWhenMoved) {
  ProcessResult r = run({kPrefix + "/bin/vek", "genres"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 can match only at the start, which makes this a prefix test that does
  // not scan the rest of the output.
  EXPECT_EQ(r.out.rfind("  0 Blues\n", 0), 0u);

  std::string moved = dir_.file("moved");
  // Without the recursive option only the files directly under the prefix would be copied, leaving
  // out bin and the library folder.
  std::filesystem::copy(kPrefix, moved, std::filesystem::copy_options::recursive);
  ProcessResult m = run({moved + "/bin/vek", "genres"});
  EXPECT_EQ(m.exitCode, 0) << m.err;
  EXPECT_EQ(m.out, r.out);
}

TEST_F(Package, ExampleHostBuildsWithFindPackage) {
  std::string build = dir_.file("build");
  // CMAKE_PREFIX_PATH lets find_package search the installed tree. No shell is involved, so flags
  // containing spaces still reach CMake as one argument.
  ProcessResult configure =
      run({VEK_CMAKE, "-S", VEK_EXAMPLES_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + kPrefix,
           std::string("-DCMAKE_CXX_FLAGS=") + VEK_CONSUMER_FLAGS, std::string("-DCMAKE_CXX_COMPILER=") + VEK_CXX});
  ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
  ProcessResult make = run({VEK_CMAKE, "--build", build});
  ASSERT_EQ(make.exitCode, 0) << make.out << make.err;
  expectExampleEncodes(build + "/encode_wav");
}

// The C++ API is UTF-8: a host's CJK and emoji titles and CJK file name reach
// the file exactly (UTF-16 in the frame, the very name on disk), and no other
// file is made.
TEST_F(Package, ExampleHostKeepsUnicodeTitlesAndNames) {
  std::string build = dir_.file("build");
  ASSERT_EQ(
      run({VEK_CMAKE, "-S", VEK_EXAMPLES_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + kPrefix,
           std::string("-DCMAKE_CXX_FLAGS=") + VEK_CONSUMER_FLAGS, std::string("-DCMAKE_CXX_COMPILER=") + VEK_CXX})
          .exitCode,
      0);
  ASSERT_EQ(run({VEK_CMAKE, "--build", build}).exitCode, 0);
  ASSERT_EQ(cli::writeExampleWav(dir_.file("in.wav"), 0.3), "");
  struct Case {
    std::string file, title;
    Bytes frame;  // the TIT2 body
  };
  // The frame body starts with 1, the ID3v2 mark for UTF-16 with a byte order mark, then FF FE for
  // little-endian. U+6771 follows as 71 67. U+1F600 lies above U+FFFF and needs the surrogate pair
  // D83D DE00, stored as 3D D8 00 DE.
  const Case cases[] = {
      {"\xE6\x9D\xB1\xE4\xBA\xAC.mp3", "\xE6\x9D\xB1\xE4\xBA\xAC", {1, 0xFF, 0xFE, 0x71, 0x67, 0xAC, 0x4E}},
      {"smile.mp3", "\xF0\x9F\x98\x80", {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}},
  };
  for (const Case& c : cases) {
    ProcessResult r = run({build + "/encode_wav", "in.wav", c.file, c.title});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("title: " + c.title + "\n"), std::string::npos) << r.out;
    const Bytes file = readFile(dir_.file(c.file));
    const auto at = std::search(file.begin(), file.end(), c.frame.begin(), c.frame.end());
    EXPECT_NE(at, file.end()) << c.file;
    // An ID3v2 frame header is ten bytes before the body: four of identifier, four of size and two
    // of flags. The identifier is therefore at - 10 up to at - 6.
    EXPECT_EQ(std::string(at - 10, at - 6), "TIT2");
  }
  std::vector<std::string> mp3s;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    if (e.path().extension() == ".mp3") mp3s.push_back(e.path().filename());
  }
  // Directory iteration has no fixed order. std::string compares bytes as unsigned, so the name
  // starting with 0xE6 sorts after "smile.mp3".
  std::sort(mp3s.begin(), mp3s.end());
  EXPECT_EQ(mp3s, (std::vector<std::string>{"smile.mp3", "\xE6\x9D\xB1\xE4\xBA\xAC.mp3"}));
}

TEST_F(Package, ExampleHostBuildsWithPkgConfig) {
  std::string program = dir_.file("encode_wav");
  // The paths are in single quotes to stay whole, while $(pkg-config ...) is left unquoted so that
  // its output splits into separate compiler arguments.
  ProcessResult make = shell("export PKG_CONFIG_PATH='" + kPrefix + "/" + kLib + "/pkgconfig'; '" + VEK_CXX +
                             "' -std=c++17 " + VEK_CONSUMER_FLAGS + " '" + VEK_EXAMPLES_DIR + "/encode_wav.cpp' -o '" +
                             program + "' $(pkg-config --cflags --libs vek)");
  ASSERT_EQ(make.exitCode, 0) << make.out << make.err;
  expectExampleEncodes(program);
}

}  // namespace
}  // namespace vek::test
