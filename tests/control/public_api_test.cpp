// What the control module gives hosts beside the 14 methods, through the
// module itself: the messages of its codes, the checked setting words, the
// struct-returning tag readers, and the deployment folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vek/VekEncode.h>
#include <vek/environment.h>
#include <vek/messages.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Codes with a text of their own keep their number. The others share kUnexpectedResultNumber and
// carry their own digits in the text, so -5 gives 255 and "Unexpected error -5". The blank at the
// end of "No error " is part of the expected text.
TEST(PublicApi, ResultMessagesAreTheErrorCodeTexts) {
  struct Case {
    int32_t code, number;
    std::string message;
  };
  const Case cases[] = {
      {vek::kResultOk, 0, "No error "},
      {vek::kRefusedSameFile, 2, "The input file is the same as the output"},
      {vek::kRefusedBusy, 9, "Already executing , wait for the end or call the cancel function"},
      {vek::kResultUserAbort, 112, "User abort"},
      {vek::kJobRunning, vek::kUnexpectedResultNumber, "Unexpected error 1000"},
      {-5, 255, "Unexpected error -5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::resultMessage(c.code), c.message) << c.code;
    EXPECT_EQ(vek::resultNumber(c.code), c.number) << c.code;
  }
}

TEST(PublicApi, SettingWordsAreCheckedExactly) {
  // Each stereo word must also fail the quality check, so the two groups of words cannot stand in
  // for each other.
  for (const char* word : {vek::kStereoModeStereo, vek::kStereoModeJoint, vek::kStereoModeDual, vek::kStereoModeMono}) {
    EXPECT_TRUE(vek::isStereoModeWord(word)) << word;
    EXPECT_FALSE(vek::isQualityWord(word)) << word;
  }
  for (const char* word : {vek::kQualityNormal, vek::kQualityLow, vek::kQualityHigh}) {
    EXPECT_TRUE(vek::isQualityWord(word)) << word;
  }
  // Near misses: another case, a trailing blank or line feed, and the empty text. The checks must
  // compare whole words, without trimming or folding case.
  for (const char* word : {"Joint", "", "joint ", "stereo\n", "HIGH"}) {
    EXPECT_FALSE(vek::isStereoModeWord(word)) << word;
    EXPECT_FALSE(vek::isQualityWord(word)) << word;
  }
}

TEST(PublicApi, AboutTextsAreTheBoxs) {
  vek::VekEncode control;
  EXPECT_EQ(vek::controlTitle(), control.ControlName());
  const std::string about = vek::aboutText();
  // With position 0, rfind can only match at the start, so a result of 0 means the text begins
  // with this phrase.
  EXPECT_EQ(about.rfind("ActiveX OCX to encode wav pcm in mp3 files", 0), 0u);
  EXPECT_TRUE(about.ends_with("\r\n"));
}

class PublicApiTags : public testing::Test {
 protected:
  // The body runs after the members below are built, so dir already exists here. 400 equal bytes
  // hold neither tag marker, so both readers start from a file without tags.
  PublicApiTags() { vek::test::writeFile(dir.file("song.mp3"), vek::test::Bytes(400, 0x55)); }
  std::string song() const { return dir.windows("song.mp3"); }

  vek::test::TempDir dir;
  // The member order matters: tmpdir needs dir's path, and control is destroyed before both.
  vek::test::ScopedTmpdir tmpdir{dir.path()};
  vek::VekEncode control;
};

TEST_F(PublicApiTags, ReadersGiveNoFieldsWithoutATagAndTheFieldsWithOne) {
  const vek::TagReading<vek::Id3v1Fields> noV1 = control.readId3v1Tag(song());
  EXPECT_EQ(noV1.result, vek::kV1NoTag);
  EXPECT_FALSE(noV1.fields);
  const vek::TagReading<vek::Id3v2Fields> noV2 = control.readId3v2Tag(song());
  EXPECT_EQ(noV2.result, vek::kV2NoTag);
  EXPECT_FALSE(noV2.fields);

  // The two tags get different texts, T1 against T2, so a reader that looked at the wrong tag
  // would fail below.
  ASSERT_EQ(control.Write_ID3_v1_tag(song(), 3, "T1", "A1", "B1", "1999", 17, "C1"), vek::kV1Ok);
  ASSERT_EQ(
      control.Write_ID3_v2_tag(song(), "4/9", "T2", "A2", "B2", "2001", "Rock", "C2", "E2", "U2", "R2", "O2", "M2"),
      vek::kV2Written);
  const vek::TagReading<vek::Id3v1Fields> v1 = control.readId3v1Tag(song());
  ASSERT_EQ(v1.result, vek::kV1Ok);
  // Stops the test here when the optional is empty, before the lines below dereference it.
  ASSERT_TRUE(v1.fields);
  EXPECT_EQ(v1.fields->track, 3);
  EXPECT_EQ(v1.fields->genre, 17);
  // Only the first two characters are compared, so padding after the text in the fixed-width ID3v1
  // field does not matter.
  EXPECT_EQ(v1.fields->title.substr(0, 2), "T1");
  EXPECT_EQ(v1.fields->comment.substr(0, 2), "C1");
  const vek::TagReading<vek::Id3v2Fields> v2 = control.readId3v2Tag(song());
  ASSERT_EQ(v2.result, vek::kV2Read);
  ASSERT_TRUE(v2.fields);
  const vek::Id3v2Fields& f = *v2.fields;
  // One comparison covers the twelve text fields. Every value differs from the others, so a
  // swapped or lost field changes the joined string.
  EXPECT_EQ(f.track + f.title + f.artist + f.album + f.year + f.genre + f.comment + f.encodedBy + f.url + f.copyright +
                f.originalArtist + f.composer,
            "4/9T2A2B22001RockC2E2U2R2O2M2");
}

TEST_F(PublicApiTags, AFileThatCannotBeOpenedGivesItsResultAndNoFields) {
  const vek::TagReading<vek::Id3v2Fields> r = control.readId3v2Tag(dir.windows("missing.mp3"));
  EXPECT_EQ(r.result, vek::kV2CannotOpen);
  EXPECT_FALSE(r.fields);
}

TEST_F(PublicApiTags, TheDeploymentFolderIsKnownOnceTheControlHasDeployed) {
  EXPECT_EQ(control.deploymentFolder(), std::nullopt);
  // Serves only to make the control deploy; its result does not matter here.
  control.Remove_ID3V1_tag(song());
  ASSERT_TRUE(control.deploymentFolder());
  EXPECT_EQ(*control.deploymentFolder(), vek::deploymentFolder());
  EXPECT_EQ(*control.deploymentFolder(), dir.windows("") + "\\VekSoftware\\");
  const std::optional<std::string> posix = vek::deploymentFolderPath();
  ASSERT_TRUE(posix);
  EXPECT_EQ(*posix, dir.file("VekSoftware"));
  EXPECT_TRUE(std::filesystem::is_directory(*posix));
  EXPECT_TRUE(vek::checkFolderChain(*posix).trusted());
  // The control's spelling ends in a separator, so the POSIX path is only looked for at its start.
  // A failed conversion becomes an empty text, which fails the check.
  EXPECT_EQ(vek::toPosixPath(*control.deploymentFolder()).value_or("").rfind(*posix, 0), 0u);
}

}  // namespace
