// The tag methods of the control module against the real engine library it
// carries: ID3v1 and ID3v2 tags written, read back and removed in real files,
// and the genre list.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <vek/VekEncode.h>

#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each callback adds one line of text to a single list, so a test can check the order of events of
// different kinds as well as their values.
struct Events : vek::VekEncodeEvents {
  Lines lines;
  void ErrorCode(int32_t& n, std::string& d) override { lines.push_back("ErrorCode " + std::to_string(n) + " " + d); }
  void Finished() override { lines.push_back("Finished"); }
  void Progress(int32_t& p) override { lines.push_back("Progress " + std::to_string(p)); }
  // The clear flag becomes a prefix, so a clearing event with an empty name is recorded as "clear
  // " with its trailing space.
  void ID3v1GenreList(bool& clear, std::string& genre) override {
    lines.push_back(std::string(clear ? "clear " : "") + genre);
  }
};

// Every test starts with an untagged song.mp3 in its own directory. Member order matters: the
// directory must exist before tmpdir takes its path, and events is built before control, which
// holds its address, and destroyed after it.
class Tags : public testing::Test {
 protected:
  Tags() {
    audio = vek::test::Bytes(4000);
    // The product wraps at 256, giving 0, 7, 14 and so on. The bytes at the start and 128 from the
    // end spell neither "ID3" nor "TAG", so the audio cannot pass for a tag.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 7);
    vek::test::writeFile(dir.file("song.mp3"), audio);
  }

  // The control gets the path in the form windows() returns, while bytes() reads the same file
  // through the host path.
  std::string song() const { return dir.windows("song.mp3"); }
  vek::test::Bytes bytes() const { return vek::test::readFile(dir.file("song.mp3")); }

  vek::test::TempDir dir;
  vek::test::ScopedTmpdir tmpdir{dir.path()};
  Events events;
  vek::VekEncode control{&events};
  vek::test::Bytes audio;
};

TEST_F(Tags, Id3v1WrittenReadBackAndRemoved) {
  const std::string comment30 = "123456789012345678901234567890";
  ASSERT_EQ(control.Write_ID3_v1_tag(song(), 5, "Title \xc3\xa9", "Artist", "Album", "2001", 17, comment30), 0);
  vek::test::Bytes tagged = bytes();
  ASSERT_EQ(tagged.size(), audio.size() + 128);
  EXPECT_EQ(std::string(tagged.end() - 128, tagged.end() - 125), "TAG");
  // The offset skips 3 bytes of "TAG" and the 6 of "Title ", landing on the accented letter: two
  // bytes in the UTF-8 argument, one in the file.
  EXPECT_EQ(tagged[tagged.size() - 128 + 3 + 6], 0xE9) << "the title is stored in the ANSI code page";

  int32_t track = -1, genre = -1;
  std::string title, artist, album, year, comment;
  ASSERT_EQ(control.Read_ID3_v1_tag(song(), track, title, artist, album, year, genre, comment), 0);
  EXPECT_EQ(title, "Title \xc3\xa9");
  EXPECT_EQ(artist, "Artist");
  EXPECT_EQ(album, "Album");
  EXPECT_EQ(year, "2001");
  // ID3v1.1 puts a zero and the track number in the last two of the 30 comment bytes, which leaves
  // 28 for text.
  EXPECT_EQ(comment, comment30.substr(0, 28)) << "with a track number the comment keeps 28 characters";
  EXPECT_EQ(track, 5);
  EXPECT_EQ(genre, 17);

  // Without a track number the whole 30 characters are kept, over the old trailer.
  ASSERT_EQ(control.Write_ID3_v1_tag(song(), 0, "T", "A", "B", "1999", 0, comment30), 0);
  // The size is the same as after the first write, so the old trailer was replaced and no second
  // one appended.
  EXPECT_EQ(bytes().size(), audio.size() + 128);
  ASSERT_EQ(control.Read_ID3_v1_tag(song(), track, title, artist, album, year, genre, comment), 0);
  EXPECT_EQ(comment, comment30);
  // The comment's 29th byte is '9', not zero, so its last byte, '0', must not be read as track 48.
  EXPECT_EQ(track, 0);

  EXPECT_EQ(control.Remove_ID3V1_tag(song()), 0);
  EXPECT_EQ(bytes(), audio);
  EXPECT_TRUE(events.lines.empty()) << "tag methods raise no events";
}

TEST_F(Tags, AFailedId3v1ReadLeavesTheArgumentsAsPassed) {
  int32_t track = 3, genre = 4;
  std::string title = "t", artist = "a", album = "b", year = "y", comment = "c";
  EXPECT_EQ(control.Read_ID3_v1_tag(song(), track, title, artist, album, year, genre, comment), 2);  // no trailer
  EXPECT_EQ(std::tie(title, artist, album, year, comment, track, genre),
            std::make_tuple("t", "a", "b", "y", "c", 3, 4));
  EXPECT_NE(control.Read_ID3_v1_tag(dir.windows("missing.mp3"), track, title, artist, album, year, genre, comment), 0);
  EXPECT_EQ(title, "t");
}

TEST_F(Tags, TheGenreListIsAClearingEventThenTheNamesInNumberOrder) {
  control.Generate_ID3v1Genre();
  // One clearing event, 148 names numbered 0 to 147 and a closing single space make 150. Genre n
  // is therefore at index n + 1.
  ASSERT_EQ(events.lines.size(), 150u);
  EXPECT_EQ(events.lines[0], "clear ");
  EXPECT_EQ(events.lines[1], "Blues");
  EXPECT_EQ(events.lines[1 + 17], "Rock");
  EXPECT_EQ(events.lines[1 + 147], "Synthpop");
  EXPECT_EQ(events.lines[1 + 148], " ");
}

TEST_F(Tags, Id3v2WrittenReadBackAndRemoved) {
  const std::string v[12] = {"7",       "Title \xc3\xa9",    "Artist", "Album",    "2003",    "Rock", "Comment",
                             "Encoder", "http://x.example/", "(c) Me", "Original", "Composer"};
  ASSERT_EQ(control.Write_ID3_v2_tag(song(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]),
            0);
  const vek::test::Bytes tagged = bytes();
  ASSERT_GT(tagged.size(), audio.size());
  // The fourth byte is the major version, so the tag written is ID3v2.3.
  EXPECT_EQ(std::string(tagged.begin(), tagged.begin() + 4), "ID3\x03");
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), tagged.end() - audio.size())) << "the audio follows the tag";

  std::string r[12];
  // Filling the strings first shows that the read really sets each one, including those it must
  // set to empty.
  for (auto& s : r) s = "old";
  ASSERT_EQ(control.Read_ID3_v2_tag(song(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]),
            0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r[i], v[i]) << "field " << i;

  // Only a title: the other fields come back empty.
  ASSERT_EQ(control.Write_ID3_v2_tag(song(), "", "Only", "", "", "", "", "", "", "", "", "", ""), 0);
  for (auto& s : r) s = "old";
  ASSERT_EQ(control.Read_ID3_v2_tag(song(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]),
            0);
  EXPECT_EQ(r[1], "Only");
  for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(r[i], "") << "field " << i;

  EXPECT_EQ(control.Remove_ID3V2_tag(song()), 0);
  EXPECT_EQ(bytes(), audio);
  // The temporary files of writing and removal are gone.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("VekSoftware"))) {
    EXPECT_EQ(entry.path().extension(), ".dll") << entry.path();
  }
}

// A 2.4 tag with a frame 2.3 lacks: the write names what it left out, and
// the next write, of a 2.3 tag, names nothing.
TEST_F(Tags, LeftOutFramesOfTheLastId3v2Write) {
  EXPECT_EQ(control.leftOutFrames(), Lines{});
  // Builds a 2.4 text frame: four id bytes, four size bytes, two flag bytes, then encoding 3 for
  // UTF-8 and the text. The size counts the encoding byte, so "2005" gives 5. One size byte is
  // enough only below 128, as 2.4 sizes use seven bits per byte.
  const auto frame24 = [](const std::string& id, const std::string& text) {
    vek::test::Bytes f(id.begin(), id.end());
    const size_t size = text.size() + 1;
    f.insert(f.end(), {0, 0, 0, static_cast<uint8_t>(size), 0, 0, 3});
    f.insert(f.end(), text.begin(), text.end());
    return f;
  };
  vek::test::Bytes frames = frame24("TDRL", "2005");
  const auto sort = frame24("TSOP", "Zoe");
  frames.insert(frames.end(), sort.begin(), sort.end());
  // The tag size leaves out this 10-byte header: frames of 15 and 14 bytes give 29, which again
  // must stay below 128.
  vek::test::Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, static_cast<uint8_t>(frames.size())};
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  tagged.insert(tagged.end(), audio.begin(), audio.end());
  vek::test::writeFile(dir.file("song.mp3"), tagged);

  ASSERT_EQ(control.Write_ID3_v2_tag(song(), "", "T", "", "", "", "", "", "", "", "", "", ""), 0);
  EXPECT_EQ(control.leftOutFrames(), (Lines{"TDRL", "TSOP"}));
  // The file now carries the tag from the write above, so the list must be emptied by this write
  // and not added to.
  ASSERT_EQ(control.Write_ID3_v2_tag(song(), "", "U", "", "", "", "", "", "", "", "", "", ""), 0);
  EXPECT_EQ(control.leftOutFrames(), Lines{});
}

TEST_F(Tags, AFailedId3v2ReadLeavesTheArgumentsAsPassed) {
  std::string r[12];
  for (auto& s : r) s = "old";
  // The fixture's file has no ID3v2 tag at this point, so the read has nothing to find.
  EXPECT_NE(control.Read_ID3_v2_tag(song(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]),
            0);
  for (const auto& s : r) EXPECT_EQ(s, "old");
}

TEST_F(Tags, TagMethodsDuringAnEncodeLeaveTheJobAlone) {
  // Declared outside the inner block so that the encoder and its events are destroyed while the
  // context still exists.
  vek::test::MainContext context;
  {
    Events jobEvents;
    vek::VekEncode encoder(&jobEvents);
    vek::test::writeToneWav(dir.file("in.wav"), 2, 44100, 44100 * 60);
    encoder.MP3Encode(dir.windows("in.wav"), dir.windows("out.mp3"), 128, "joint", "normal", 0, 320);
    // The tag goes to song.mp3, a different file from the job's input and output, before the loop
    // below waits for the job to finish.
    EXPECT_EQ(encoder.Write_ID3_v1_tag(song(), 1, "During", "", "", "", 0, ""), 0);
    encoder.Generate_ID3v1Genre();
    vek::test::runUntil([&] { return std::count(jobEvents.lines.begin(), jobEvents.lines.end(), "Finished") > 0; },
                        60000);
    // "Progress 100" is expected after "Finished", where the wait above stops, so pending events
    // are pumped once more.
    vek::pumpEvents(std::chrono::milliseconds(0));
    // 150 genre events plus the three closing ones make 153. The check also keeps end() - 3 within
    // the list.
    ASSERT_GE(jobEvents.lines.size(), 153u);
    EXPECT_EQ(Lines(jobEvents.lines.end() - 3, jobEvents.lines.end()),
              (Lines{"ErrorCode 0 No error ", "Finished", "Progress 100"}));
  }
}

}  // namespace
