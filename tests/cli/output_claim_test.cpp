// The claim on an encode's output: made or opened before the job, its
// session held against vek's tag commands and other encodes, and what it
// made removed again after a refusal.
#include "cli/files/output_claim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cli/tags/tag_write_guard.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(OutputClaim, AMissingOutputIsMadeAndHeldAgainstTagCommandsAndOtherEncodes) {
  TempDir dir;
  const std::string out = dir.file("out.mp3");
  OutputClaim claim;
  ASSERT_EQ(claim.claim(out, "out.mp3"), "");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

  TagWriteSession tag(out);
  EXPECT_FALSE(tag.begin());
  OutputClaim other;
  EXPECT_NE(other.claim(out, "out.mp3").find("'out.mp3' is in use"), std::string::npos);
  // vek's own writes go on: the session is not the writer lock.
  vek::SharedFile file = claim.openForWriting();
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.writeAll("abc", 3));
  file.close();

  claim.release();
  EXPECT_TRUE(tag.begin());
}

TEST(OutputClaim, UndoRemovesOnlyWhatTheClaimMade) {
  TempDir dir;
  // A new file in new folders goes, folders and all.
  const std::string deep = dir.file("a/b/out.mp3");
  OutputClaim made;
  ASSERT_EQ(made.claim(deep, "a/b/out.mp3"), "");
  ASSERT_TRUE(fs::exists(deep));
  made.undoCreation();
  EXPECT_FALSE(fs::exists(dir.file("a")));

  // An existing file stays as it was.
  const std::string old = dir.file("old.mp3");
  test::writeFile(old, std::string("an earlier encode"));
  OutputClaim existing;
  ASSERT_EQ(existing.claim(old, "old.mp3"), "");
  existing.undoCreation();
  EXPECT_EQ(test::readFile(old), test::bytesOf("an earlier encode"));

  // A file made by the claim that someone wrote into meanwhile stays too.
  const std::string written = dir.file("written.mp3");
  OutputClaim taken;
  ASSERT_EQ(taken.claim(written, "written.mp3"), "");
  test::writeFile(written, std::string("frames"));
  taken.undoCreation();
  EXPECT_TRUE(fs::exists(written));
}

TEST(OutputClaim, ARewriteUnderTheNameIsFollowed) {
  TempDir dir;
  const std::string out = dir.file("out.mp3");
  OutputClaim claim;
  ASSERT_EQ(claim.claim(out, "out.mp3"), "");
  // As an ID3v2 write puts its new file in place: a rename over the name.
  auto rewrite = [&] {
    test::writeFile(dir.file("new.mp3"), std::string("tagged"));
    fs::rename(dir.file("new.mp3"), out);
  };
  rewrite();
  EXPECT_TRUE(claim.follow());
  TagWriteSession tag(out);
  EXPECT_FALSE(tag.begin());
  // A tag command that got to the new file first keeps it.
  rewrite();
  TagWriteSession first(out);
  ASSERT_TRUE(first.begin());
  EXPECT_FALSE(claim.follow());
}

}  // namespace
}  // namespace vek::cli
