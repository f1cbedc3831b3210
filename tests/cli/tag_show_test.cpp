// `tag show` on a stand-in for the control's read methods: which of them it
// calls, and what it prints for each kind of result.
#include "cli/tags/tag_show.h"

#include <gtest/gtest.h>

namespace vek::cli {
namespace {

// A file as the read methods report it, counting the genre-list fetches.
struct FakeFile {
  TagRead<Id3v1Fields> v1{2, {}};
  TagRead<Id3v2Fields> v2{2, {}};
  int genreFetches = 0;

  TagSource source() {
    return {[this] { return v1; }, [this] { return v2; },
            [this] {
              ++genreFetches;
              std::vector<std::string> names(149, "Other");
              names[17] = "Rock";
              names[148] = " ";
              return GenreTable(names);
            }};
  }
};

TEST(TagShow, FetchesTheGenreListOnlyForAnId3v1Tag) {
  Id3v1Fields rock;
  rock.title = "Song";
  rock.genre = 17;
  struct Case {
    int32_t v1Code;
    int fetches;
  };
  // 2: no trailer; 3: shorter than a trailer.
  for (Case c : {Case{0, 1}, Case{2, 0}, Case{3, 0}}) {
    for (bool json : {false, true}) {
      FakeFile file;
      file.v1 = {c.v1Code, rock};
      file.v2 = {0, {}};
      CommandOutput shown = showTags(file.source(), "f.mp3", json);
      EXPECT_EQ(shown.exitCode, 0) << shown.err;
      EXPECT_EQ(file.genreFetches, c.fetches) << c.v1Code << " json " << json;
      if (c.fetches > 0) {
        EXPECT_NE(shown.out.find(json ? "\"GenreName\": \"Rock\"" : "Rock (17)"), std::string::npos) << shown.out;
      }
    }
  }
}

}  // namespace
}  // namespace vek::cli
