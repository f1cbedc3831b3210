// Every tag command that works on a file ends with its own failure result when
// a call below it raises an exception other than std::bad_alloc, and leaves
// the file byte for byte as it was, with no temporary file behind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys_calls.h"
#include "tests/tags/tag_test_util.h"

namespace vek::test {
namespace {

using platform::realSysCalls;
using platform::sys;

// Which routine of the seam raises, on its first call.
enum class Raiser { Open, Read, Write, Lseek, Fsync, Ftruncate, Rename };

int gCalls = 0;
void raise() {
  ++gCalls;
  throw std::runtime_error("raised by the test");
}

void makeRaise(Raiser which) {
  platform::SysCalls& s = sys();
  switch (which) {
    case Raiser::Open:
      s.open = [](const char*, int, mode_t) -> int {
        raise();
        return -1;
      };
      break;
    case Raiser::Read:
      s.read = [](int, void*, size_t) -> ssize_t {
        raise();
        return -1;
      };
      break;
    case Raiser::Write:
      s.write = [](int, const void*, size_t) -> ssize_t {
        raise();
        return -1;
      };
      break;
    case Raiser::Lseek:
      s.lseek = [](int, off_t, int) -> off_t {
        raise();
        return -1;
      };
      break;
    case Raiser::Fsync:
      s.fsync = [](int) -> int {
        raise();
        return -1;
      };
      break;
    case Raiser::Ftruncate:
      s.ftruncate = [](int, off_t) -> int {
        raise();
        return -1;
      };
      break;
    case Raiser::Rename:
      s.rename = [](const char*, const char*) -> int {
        raise();
        return -1;
      };
      break;
  }
}

// An MP3 stand-in with both kinds of tag, so that every command has work to do.
Bytes taggedFile() {
  Bytes v1 = bytesOf("TAG") + Bytes(125, 'x');
  return tagOf(3, frame23("TIT2", Bytes{0} + bytesOf("Old title")), 64) + audioBytes(9000) + v1;
}

void prepareStores(const std::string& tempFolder) {
  tagCall("definetempfolder", tempFolder);
  tagCall("wv2Title", std::string("New title"));
  tagCall("wv1Title", std::string("New title"));
}

// A command, the routine that raises, and the command's failure result.
struct ExceptionCase {
  const char* keyword;
  Raiser raiser;
  int32_t failure;
};

class CommandException : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(CommandException, GivesTheFailureResultAndChangesNothing) {
  const ExceptionCase c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.file("temp"));
  const Bytes original = taggedFile();
  writeFile(dir.file("a.mp3"), original);
  prepareStores(dir.windows("temp"));

  int32_t result = 0;
  gCalls = 0;
  {
    platform::SysCallsOverride restore;
    makeRaise(c.raiser);
    result = tagCall(c.keyword, dir.windows("a.mp3"));
  }
  ASSERT_EQ(gCalls, 1) << "the command no longer makes this call: the case tests nothing";
  EXPECT_EQ(result, c.failure);
  EXPECT_EQ(readFile(dir.file("a.mp3")), original);
  EXPECT_TRUE(filesIn(dir.file("temp")).empty());
  EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "something was left beside the file";
  tagCall("v2cleanup");
}

using R = Raiser;
const ExceptionCase kCases[] = {
    {"getid3v1", R::Open, 1},           {"getid3v1", R::Read, 1},          {"getid3v1", R::Lseek, 1},
    {"setid3v1", R::Open, 2},           {"setid3v1", R::Read, 2},          {"setid3v1", R::Write, 2},
    {"setid3v1", R::Lseek, 2},          {"removeid3v1", R::Open, 2},       {"removeid3v1", R::Read, 2},
    {"removeid3v1", R::Lseek, 2},       {"removeid3v1", R::Ftruncate, 2},  {"getid3v2", R::Open, 1},
    {"getid3v2", R::Read, 1},           {"setid3v2", R::Open, 6},          {"setid3v2", R::Read, 6},
    {"setid3v2", R::Write, 6},          {"setid3v2", R::Lseek, 6},         {"setid3v2", R::Fsync, 6},
    {"setid3v2", R::Rename, 6},         {"remove_id3v2_tag", R::Open, 6},  {"remove_id3v2_tag", R::Read, 6},
    {"remove_id3v2_tag", R::Write, 6},  {"remove_id3v2_tag", R::Lseek, 6}, {"remove_id3v2_tag", R::Fsync, 6},
    {"remove_id3v2_tag", R::Rename, 6},
};

std::string caseName(const ::testing::TestParamInfo<ExceptionCase>& info) {
  static const char* const kRaiserNames[] = {"Open", "Read", "Write", "Lseek", "Fsync", "Ftruncate", "Rename"};
  std::string name = info.param.keyword;
  std::erase(name, '_');
  return name + "_" + kRaiserNames[static_cast<int>(info.param.raiser)];
}

INSTANTIATE_TEST_SUITE_P(EveryFileCommand, CommandException, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace vek::test
