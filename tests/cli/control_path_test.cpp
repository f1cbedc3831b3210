// User paths to the control's Windows form: relative ones made absolute, and
// each kind of path that cannot be expressed refused with its own reason.
#include "cli/files/control_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <vek/VekEncode.h>

#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

// Drive Z: at the root, as the control's conversion has it by default.
std::string zDrive(const std::string& absolute) {
  std::string w = "Z:" + absolute;
  for (char& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

std::string converted(const std::string& path, const WindowsPathFn& fn = zDrive) {
  auto r = toControlPath(path, fn);
  EXPECT_TRUE(std::holds_alternative<std::string>(r))
      << (std::holds_alternative<PathRefusal>(r) ? std::get<PathRefusal>(r).message : "");
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
}

std::string refusal(const std::string& path, const WindowsPathFn& fn = zDrive) {
  auto r = toControlPath(path, fn);
  EXPECT_TRUE(std::holds_alternative<PathRefusal>(r)) << path;
  return std::holds_alternative<PathRefusal>(r) ? std::get<PathRefusal>(r).message : "";
}

TEST(ControlPath, AbsolutePathsGoThroughTheConversion) { EXPECT_EQ(converted("/music/a b.wav"), "Z:\\music\\a b.wav"); }

TEST(ControlPath, RelativePathsAreTakenFromTheCurrentFolder) {
  std::string seen;
  auto fn = [&](const std::string& p) {
    seen = p;
    return zDrive(p);
  };
  converted("sub/x.wav", fn);
  EXPECT_EQ(seen, (std::filesystem::current_path() / "sub/x.wav").string());
}

TEST(ControlPath, Refusals) {
  std::string backslash = refusal("/music/a\\b.wav");
  EXPECT_NE(backslash.find("backslash"), std::string::npos) << backslash;
  EXPECT_NE(backslash.find("rename"), std::string::npos) << backslash;
  EXPECT_NE(backslash.find("a\\b.wav"), std::string::npos) << backslash;

  EXPECT_NE(refusal("").find("empty"), std::string::npos);

  std::string unmapped = refusal("/x.wav", [](const std::string&) { return std::string(); });
  EXPECT_NE(unmapped.find("VEK_DRIVE_Z"), std::string::npos) << unmapped;
}

TEST(ControlPath, LengthLimitCountsTheBytesTheEngineGets) {
  // "Z:\" plus the name: 259 bytes pass, 260 do not.
  std::string fits = "/" + std::string(kMaxWindowsPath - 3, 'a');
  EXPECT_EQ(converted(fits).size(), kMaxWindowsPath);
  EXPECT_NE(refusal(fits + "a").find("too long"), std::string::npos);
  // Under UTF-8 a CJK character takes three bytes: 85 of them and "Z:\" are
  // 258 bytes, 86 are 261.
  std::string cjk = "/";
  for (std::size_t i = 0; i < 85; ++i) cjk += "\xE6\x9D\xB1";
  converted(cjk);
  const std::string tooLong = refusal(cjk + "\xE6\x9D\xB1");
  EXPECT_NE(tooLong.find("261 bytes"), std::string::npos) << tooLong;
  // Under a single-byte page each character is one byte.
  test::ScopedEnv page("VEK_ANSI_CODEPAGE", "ISO-8859-1");
  std::string accented = "/";
  for (std::size_t i = 0; i < kMaxWindowsPath - 3; ++i) accented += "\xC3\xA9";
  converted(accented);
}

// Under a single-byte page a name the page cannot express is refused, naming
// the character; under UTF-8 every name passes, bytes that are not UTF-8 too.
TEST(ControlPath, NamesThePageCannotExpressAreRefused) {
  EXPECT_EQ(converted("/m/\xE6\x9D\xB1\xE4\xBA\xAC.mp3"), "Z:\\m\\\xE6\x9D\xB1\xE4\xBA\xAC.mp3");
  EXPECT_EQ(converted("/m/caf\xE9.mp3"), "Z:\\m\\caf\xE9.mp3");
  test::ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  EXPECT_EQ(converted("/m/\xD0\x9F.mp3"), "Z:\\m\\\xD0\x9F.mp3");  // the control's form stays UTF-8
  const std::string cjk = refusal("/m/\xE6\x9D\xB1\xE4\xBA\xAC.mp3");
  EXPECT_NE(cjk.find("'\xE6\x9D\xB1' (U+6771)"), std::string::npos) << cjk;
  EXPECT_NE(cjk.find("CP1251"), std::string::npos) << cjk;
  const std::string latin1 = refusal("/m/caf\xE9.mp3");
  EXPECT_NE(latin1.find("the byte 0xE9 (not UTF-8)"), std::string::npos) << latin1;
}

// The control's own conversion, from a folder of the test's.
class RealConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.file("sub"));
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(before_); }

  test::ScopedEnv driveZ_{"VEK_DRIVE_Z", nullptr};
  test::TempDir dir_;
  std::filesystem::path before_ = std::filesystem::current_path();
};

TEST_F(RealConversion, FoldersKeepTheirSeparatorAndNamesTheirPlace) {
  const std::string here = dir_.windows();  // Z:\...\<folder>, no separator at the end
  ASSERT_EQ(here.rfind("Z:\\", 0), 0u) << here;
  struct Case {
    std::string posix, windows;
  };
  const Case cases[] = {
      {"dir/", here + "\\dir\\"},
      {".", here + "\\"},
      {"sub/..", here + "\\"},
      {"./", here + "\\"},
      {"sub/x.wav", here + "\\sub\\x.wav"},
      {"sub/./x.wav", here + "\\sub\\x.wav"},
      {dir_.file("sub") + "/", here + "\\sub\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(converted(c.posix, vek::toWindowsPath), c.windows) << c.posix;
  }
  std::string backslash = refusal("sub/a\\b.wav", vek::toWindowsPath);
  EXPECT_NE(backslash.find("backslash"), std::string::npos) << backslash;
}

TEST_F(RealConversion, DotDotIsTakenFromWhereASymlinkLed) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_.file("sub/deeper"));
  fs::create_directory_symlink(dir_.file("sub/deeper"), dir_.file("lnk"));
  fs::create_symlink(dir_.file("sub/x.wav"), dir_.file("last"));
  const std::string here = dir_.windows();
  struct Case {
    std::string posix, windows;
  };
  const Case cases[] = {
      {"lnk/../x.wav", here + "\\sub\\x.wav"},         // not here\x.wav, as the text would have it
      {"lnk/..", here + "\\sub\\"},                    // a folder, resolved whole
      {"lnk/../new/../y.wav", here + "\\sub\\y.wav"},  // a missing folder taken by its text
      {"lnk/x.wav", here + "\\sub\\deeper\\x.wav"},
      {"last", here + "\\last"},  // the last name stays a link for its opener
  };
  for (const Case& c : cases) {
    EXPECT_EQ(converted(c.posix, vek::toWindowsPath), c.windows) << c.posix;
  }
}

}  // namespace
}  // namespace vek::cli
