// The control on the real host objects and call bridge, with a recording
// engine library as resource 1 of this test program: what reaches interface1,
// deployment as the control triggers it, and host errors raised through the
// control.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>

#include "control/encode_control.h"
#include "control/mp3_class_link.h"
#include "tests/control/recording_link.h"
#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v2_store_order.h"

namespace vek::control {
namespace {

using Lines = std::vector<std::string>;

// Fixture for the tests on the real host objects. Member order matters: the folder comes first,
// the temporary-folder setting and the log path are built from it, and the log variable is set
// from that path. Destruction runs backwards, so the folder outlives what points into it. Controls
// are locals of the test bodies and are gone before events, to which they hold a pointer.
class HostStack : public testing::Test {
 protected:
  // The input need only exist: 64 'x' bytes are no WAV data, yet the job is sent, since here the
  // engine records commands and answers from a script.
  HostStack() { vek::test::writeFile(dir.file("in.wav"), std::string(64, 'x')); }

  // Joins the control to the real link object instead of a fake one. The event sink is passed by
  // address and stays the fixture's, so a control must not outlive the fixture.
  std::unique_ptr<VekEncode> makeControl() { return ControlAccess::make(std::make_unique<MP3ClassLink>(), &events); }

  std::string deployed(const std::string& name) const { return dir.file("VekSoftware/" + name); }
  // Each control loads an engine copy of its own, told apart by this number; the tests expect the
  // first control to get 1 and the second 2.
  std::string engineCopy(int n) const { return "control_host_tests_instance-" + std::to_string(n) + ".dll"; }

  // The commands that reached the engine, without the name of the copy; only
  // those of copy `n` when n > 0.
  Lines commands(int n = 0) const {
    // Starts empty and stays so when the log cannot be opened, which is how a test sees that no
    // command was ever sent. The log is read afresh on each call, so a later call returns the
    // earlier commands too.
    Lines out;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
      // A log line is the copy's file name, a tab and the command. Without a tab, find gives npos;
      // npos + 1 wraps to 0, so the whole line is kept as the command.
      const size_t tab = line.find('\t');
      if (n > 0 && line.substr(0, tab) != engineCopy(n)) continue;
      out.push_back(line.substr(tab + 1));
    }
    return out;
  }

  // The standard job. Its arguments reach the engine as bitrate 128, stereomode 1 for "joint",
  // quality 0 for "normal", vbr 0 and vbrmaxbitrate 320.
  void encode(VekEncode& control) {
    control.MP3Encode(dir.windows("in.wav"), dir.windows("out.mp3"), 128, "joint", "normal", 0, 320);
  }

  vek::test::TempDir dir;
  vek::test::ScopedTmpdir tmpdir{dir.path()};
  std::string logPath = dir.file("engine.log");
  // Must be set before a control sends its first command, and needs logPath to be initialised
  // already, hence its place after it.
  vek::test::ScopedEnv logEnv{"VEK_RECORDING_LOG", logPath.c_str()};
  vek::test::MainContext context;
  test::RecordingEvents events;
};

// The caller owns the holder, so the variable stays set until the test ends. Entries are
// name=answer pairs split by semicolons; commas list the answers for successive calls, so
// "intreturn=0,1000" answers 0 first and 1000 next. Tests call this before makeControl and declare
// the holder first, so the script outlasts the control.
void setScript(std::unique_ptr<vek::test::ScopedEnv>& holder, const std::string& script) {
  holder = std::make_unique<vek::test::ScopedEnv>("VEK_RECORDING_SCRIPT", script.c_str());
}

TEST_F(HostStack, AnEncodeRequestDeploysBothLibrariesAndSendsTheJob) {
  auto control = makeControl();
  encode(*control);
  EXPECT_TRUE(std::filesystem::exists(deployed(engineCopy(1))));
  EXPECT_TRUE(std::filesystem::exists(deployed("zoraz3ada100.dll")));
  // The state is queried before anything is set, and the files go last, because passing them
  // starts the job with the settings sent so far.
  EXPECT_EQ(commands(), (Lines{"intreturn", "bitrate 128", "vbr 0", "vbrmaxbitrate 320", "stereomode 1", "quality 0",
                               "passfiles '" + dir.windows("in.wav") + "' '" + dir.windows("out.mp3") + "'"}));
  EXPECT_TRUE(inside(*control).timerEnabled());
}

// Checks that deployment is lazy: neither construction, the name, the about call nor a refused
// priority may create the folder. The display variables are given no value so that About runs
// without a desktop. Priorities 0 and 4 lie just outside the accepted 1 to 3.
TEST_F(HostStack, RequestsThatNeedNoHostDeployNothing) {
  vek::test::ScopedEnv noX("DISPLAY", nullptr);
  vek::test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  auto control = makeControl();
  EXPECT_EQ(control->ControlName(), "Vek MP3 Encoder OCX 1.0.0");
  control->About();
  control->SelectProcessPriority(0);
  control->SelectProcessPriority(4);
  EXPECT_EQ(events.lines, Lines(2, "ErrorCode 12 Invalid priority level"));
  // Destroyed before the check, so that a destructor which deployed something would be caught as
  // well.
  control.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.file("VekSoftware")));
}

// The second library is needed for encoding alone; a tag call must not bring it along.
TEST_F(HostStack, ATagMethodDeploysOnlyTheEngineLibrary) {
  auto control = makeControl();
  EXPECT_EQ(control->Remove_ID3V1_tag("Z:\\a.mp3"), 0);
  EXPECT_TRUE(std::filesystem::exists(deployed(engineCopy(1))));
  EXPECT_FALSE(std::filesystem::exists(deployed("zoraz3ada100.dll")));
}

// An answer of 1000 to intreturn means a job is running. The control then stops after that one
// query: no setting is sent that could disturb the running job, and the timer stays off. The error
// is already recorded when the call returns, as nothing pumps the main loop here.
TEST_F(HostStack, ABusyEngineRefusesTheRequestWith9) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "intreturn=1000");
  auto control = makeControl();
  encode(*control);
  EXPECT_EQ(events.lines, Lines{"ErrorCode 9 Already executing , wait for the end or call the cancel function"});
  EXPECT_EQ(commands(), Lines{"intreturn"});
  EXPECT_FALSE(inside(*control).timerEnabled());
}

struct Unexpected {
  int32_t code;
  const char* text;
  // Found by googletest through argument lookup; without it a failing case would be printed as raw
  // bytes.
  friend void PrintTo(const Unexpected& u, std::ostream* os) { *os << u.code; }
};

class UnexpectedCode : public HostStack, public testing::WithParamInterface<Unexpected> {};

// For code 113 the script answers intreturn with 0, 1000, 113: idle when the request is made,
// running at a tick, then ended with a code the control has no text for. The progress answer 0
// raises no event because a first job starts from 0; 40 is a change and does.
TEST_P(UnexpectedCode, EndsTheJobAs255WithItsDigits) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "intreturn=0,1000," + std::to_string(GetParam().code) + ";progress=0,40");
  auto control = makeControl();
  encode(*control);
  // Waits for the timer to stop, not for "Finished", because "Progress 100" still follows that
  // event.
  ASSERT_TRUE(vek::test::runUntil([&] { return !inside(*control).timerEnabled(); }));
  EXPECT_EQ(events.lines,
            (Lines{"Progress 40", std::string("ErrorCode 255 ") + GetParam().text, "Finished", "Progress 100"}));
}

INSTANTIATE_TEST_SUITE_P(Codes, UnexpectedCode,
                         testing::Values(Unexpected{10, "Unexpected error 10"}, Unexpected{113, "Unexpected error 113"},
                                         Unexpected{-5, "Unexpected error -5"}),
                         [](const auto& info) {
                           // Test names may not contain a minus sign, so -5 becomes "Minus5" and
                           // 10 becomes "Code10".
                           const int32_t c = info.param.code;
                           return (c < 0 ? "Minus" : "Code") + std::to_string(c < 0 ? -c : c);
                         });

TEST_F(HostStack, Id3v1ReadFetchesThroughBlankBuffersAndGetsTheTextsBack) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "v1Title=Song;v1Artist=Band;v1Album=;v1Year=1999;v1Comment=Nice;v1Track=5;v1Genre=17");
  auto control = makeControl();
  int32_t track = 0, genre = 0;
  // album starts as "old" so that the engine's empty answer is seen to overwrite it, not merely to
  // leave it alone.
  std::string title, artist, album = "old", year, comment;
  EXPECT_EQ(control->Read_ID3_v1_tag("Z:\\m.mp3", track, title, artist, album, year, genre, comment), 0);
  EXPECT_EQ(commands(),
            (Lines{"getid3v1 'Z:\\m.mp3'", "v1Title [300 blanks]", "v1Artist [300 blanks]", "v1Album [300 blanks]",
                   "v1Year [300 blanks]", "v1Comment [300 blanks]", "v1Track", "v1Genre"}));
  EXPECT_EQ(std::tie(title, artist, album, year, comment, track, genre),
            std::make_tuple("Song", "Band", "", "1999", "Nice", 5, 17));
}

// The engine's code 2 is handed back unchanged and no field is fetched after it. The script does
// hold a title, so a needless fetch would show both in the log and in the argument.
TEST_F(HostStack, AFailedId3v1ReadLeavesTheArgumentsAsPassed) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "getid3v1=2;v1Title=Song");
  auto control = makeControl();
  int32_t track = 3, genre = 4;
  std::string title = "t", artist = "a", album = "b", year = "y", comment = "c";
  EXPECT_EQ(control->Read_ID3_v1_tag("Z:\\m.mp3", track, title, artist, album, year, genre, comment), 2);
  EXPECT_EQ(commands(), Lines{"getid3v1 'Z:\\m.mp3'"});
  EXPECT_EQ(std::tie(title, artist, album, year, comment, track, genre),
            std::make_tuple("t", "a", "b", "y", "c", 3, 4));
}

// The fields are collected in the engine first and setid3v1 then writes them to the file, so it
// has to be the last command.
TEST_F(HostStack, Id3v1WriteSendsTheFieldsThenStores) {
  auto control = makeControl();
  EXPECT_EQ(control->Write_ID3_v1_tag("Z:\\m.mp3", 5, "T", "A", "Al", "2001", 12, "C\xc3\xa9"), 0);
  EXPECT_EQ(commands(), (Lines{"wv1Title 'T'", "wv1Artist 'A'", "wv1Album 'Al'", "wv1Year '2001'", "wv1Track 5",
                               "wv1Comment 'C\xc3\xa9'",  // in the ANSI code page, UTF-8
                               "wv1Genre 12", "setid3v1 'Z:\\m.mp3'"}));
}

// Under a single-byte page a file name the page cannot express never reaches
// the engine (a '?' in its place would be another file); texts get '?'.
TEST_F(HostStack, SingleBytePageRefusesUnexpressibleNamesAndConvertsTexts) {
  vek::test::ScopedEnv page("VEK_ANSI_CODEPAGE", "CP1251");
  auto control = makeControl();
  // The title could be sent with a '?', but the name cannot, so the whole write is refused with 1
  // before any field goes out. Removal refuses the same name with 5.
  EXPECT_EQ(control->Write_ID3_v1_tag("Z:\\\xE6\x9D\xB1.mp3", 0, "\xD0\x9F\xE6\x9D\xB1", "", "", "", 0, ""), 1);
  EXPECT_EQ(control->Remove_ID3V2_tag("Z:\\\xE6\x9D\xB1.mp3"), 5);
  EXPECT_EQ(commands(), Lines{});
  EXPECT_EQ(control->Write_ID3_v1_tag("Z:\\\xD0\x9F.mp3", 0, "\xD0\x9F\xE6\x9D\xB1", "", "", "", 0, ""), 0);
  // In CP1251 the first letter is the single byte CF; the second has no place in that page and
  // becomes '?'.
  EXPECT_EQ(commands().front(), "wv1Title '\xCF?'");
  EXPECT_EQ(commands().back(), "setid3v1 'Z:\\\xCF.mp3'");

  control->MP3Encode(dir.windows("in.wav"), "Z:\\\xE6\x9D\xB1.mp3", 128, "joint", "normal", 0, 320);
  EXPECT_EQ(events.lines, Lines{"ErrorCode 104 Cannot create the destination mp3 file"});
  const Lines sent = commands();
  // Settings may have been sent before the refusal, so just the absence of passfiles is checked.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& l) { return l.starts_with("passfiles"); }),
            0);
}

TEST_F(HostStack, TheGenreListAsksEachIndexInTheFourthWord) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "generategenre=Genre ");
  auto control = makeControl();
  control->Generate_ID3v1Genre();
  // One clearing event plus 149 indexes, 0 to 148. In "Genre 0 Genre 148" the first number is the
  // clear flag and the second the index the engine was asked for.
  ASSERT_EQ(events.lines.size(), 150u);
  EXPECT_EQ(events.lines[0], "Genre 1 ");
  EXPECT_EQ(events.lines[1], "Genre 0 Genre 0");
  EXPECT_EQ(events.lines[149], "Genre 0 Genre 148");
  const Lines sent = commands();
  ASSERT_EQ(sent.size(), 149u);
  EXPECT_EQ(sent[0], "generategenre [300 blanks] #0");
  EXPECT_EQ(sent[148], "generategenre [300 blanks] #148");
}

// Each field takes two calls, its size and then its text, with a buffer of the size plus 10
// blanks: 4 gives 14, 400 gives 410 and an unscripted size gives 10. That makes 26 commands: the
// open, 12 times 2, and the cleanup. Fields are fetched from the composer back to the track, the
// reverse of the argument order at both ends.
TEST_F(HostStack, Id3v2ReadSizesEachBufferFromTheReportedSize) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "v2Titlesize=4;v2Title=Song;v2Composersize=400;v2Composer=Bach");
  auto control = makeControl();
  std::string v[12];
  EXPECT_EQ(
      control->Read_ID3_v2_tag("Z:\\m.mp3", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]),
      0);
  const Lines sent = commands();
  ASSERT_EQ(sent.size(), 26u);
  EXPECT_EQ(sent[0], "getid3v2 'Z:\\m.mp3'");
  EXPECT_EQ(sent[1], "v2Composersize");
  EXPECT_EQ(sent[2], "v2Composer [410 blanks]");
  EXPECT_EQ(sent[3], "v2OriginalArtistsize");
  EXPECT_EQ(sent[4], "v2OriginalArtist [10 blanks]");
  EXPECT_EQ(sent[21], "v2Titlesize");
  EXPECT_EQ(sent[22], "v2Title [14 blanks]");
  EXPECT_EQ(sent[24], "v2Track [10 blanks]");
  EXPECT_EQ(sent[25], "v2cleanup");
  EXPECT_EQ(v[1], "Song");
  EXPECT_EQ(v[11], "Bach");
  EXPECT_EQ(v[0], "");  // fetched, and empty
}

TEST_F(HostStack, Id3v2WriteAndRemoveNameTheDeploymentFolderFirst) {
  auto control = makeControl();
  // Before any other method: the bring-up makes the folder known first.
  EXPECT_EQ(control->Remove_ID3V2_tag("Z:\\m.mp3"), 0);
  EXPECT_EQ(control->Write_ID3_v2_tag("Z:\\m.mp3", "1", "T", "", "", "", "", "", "", "", "", "", ""), 0);
  // The folder is sent with a closing backslash, before each of the two operations.
  const std::string folder = "definetempfolder '" + dir.windows("VekSoftware") + "\\'";
  Lines expected{folder, "remove_id3v2_tag 'Z:\\m.mp3'", folder, "v2cleanup"};
  // Every field but the last two, which the test gives texts.
  for (std::size_t i = 0; i + 2 < vek::test::kV2StoreOrder.size(); ++i) {
    expected.push_back(std::string("wv2") + vek::test::kV2StoreOrder[i] + " ''");
  }
  // Track and title are the first texts of the call but the last to be sent. The store follows
  // them, and a second cleanup clears the engine's fields.
  expected.insert(expected.end(), {"wv2Title 'T'", "wv2Track '1'", "setid3v2 'Z:\\m.mp3'", "v2cleanup"});
  EXPECT_EQ(commands(), expected);
}

TEST_F(HostStack, AHostErrorReachesTheCallerAsControlErrorWithItsNumberAndText) {
  // A plain file under the folder's name makes creating the folder fail, whatever rights the test
  // runs with.
  vek::test::writeFile(dir.file("VekSoftware"), std::string("in the way"));
  auto control = makeControl();
  try {
    encode(*control);
    FAIL() << "no error raised";
  } catch (const ControlError& e) {
    EXPECT_EQ(e.number(), 70);
    EXPECT_EQ(e.description(), "Unable to create the destination folder " + dir.windows("") + "\\VekSoftware\\");
  }
  // A host error travels as an exception alone: no ErrorCode event accompanies it, and no job is
  // left being polled.
  EXPECT_TRUE(events.lines.empty());
  EXPECT_FALSE(inside(*control).timerEnabled());
}

// RTLD_NOLOAD gives a handle only if the copy is already loaded, so the same probe shows it
// present during the job and gone after destruction. The first probe must be closed again, or its
// reference would itself keep the library loaded.
TEST_F(HostStack, DestroyingDuringAJobCancelsAndUnloadsTheCopyWithoutEvents) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "intreturn=0,1000;progress=0,10,20");
  auto control = makeControl();
  encode(*control);
  ASSERT_TRUE(vek::test::runUntil([&] { return events.lines.size() >= 1; }));
  const std::string copy = deployed(engineCopy(1));
  void* loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);  // takes no reference of its own after dlclose
  ASSERT_NE(loaded, nullptr);
  dlclose(loaded);
  const size_t eventsBefore = events.lines.size();
  control.reset();
  EXPECT_EQ(commands().back(), "cancel");
  loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(loaded, nullptr) << "the engine library is still loaded";
  if (loaded != nullptr) dlclose(loaded);
  // Pumps long enough for a timer left behind by the destroyed control to fire and add a line.
  vek::pumpEvents(std::chrono::milliseconds(400));
  EXPECT_EQ(events.lines.size(), eventsBefore);
}

// Shared state would show at once: the first request would use up the intreturn answer 0, the
// second would get 1000 and be refused with 9. Both controls report to one sink, so the two
// "Progress 5" lines come from different copies. Nothing pumps the loop before the command checks,
// so no tick can add commands after "pause" or "passfiles".
TEST_F(HostStack, TwoControlsLoadTwoCopiesWithSeparateState) {
  std::unique_ptr<vek::test::ScopedEnv> script;
  setScript(script, "intreturn=0,1000;progress=5,6,7,8,9,10,11,12");
  auto first = makeControl();
  auto second = makeControl();
  encode(*first);
  first->MP3EncodePause();
  encode(*second);
  EXPECT_TRUE(std::filesystem::exists(deployed(engineCopy(1))));
  EXPECT_TRUE(std::filesystem::exists(deployed(engineCopy(2))));
  EXPECT_EQ(commands(1).back(), "pause");
  EXPECT_EQ(commands(2).back(), "passfiles '" + dir.windows("in.wav") + "' '" + dir.windows("out.mp3") + "'");
  // Each copy counts its own calls: both start their progress list at 5.
  ASSERT_TRUE(vek::test::runUntil([&] { return events.lines.size() >= 2; }));
  EXPECT_EQ(events.lines[0], "Progress 5");
  EXPECT_EQ(events.lines[1], "Progress 5");
}

}  // namespace
}  // namespace vek::control
