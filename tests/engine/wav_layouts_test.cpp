// WAV files of many chunk layouts, made by wav_fixtures/make_fixtures.py,
// encoded by the engine with the real encoder: each ends with its result
// code, and every accepted one decodes to exactly what clean.wav, holding the
// same samples in the canonical layout, decodes to.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_harness.h"
#include "tests/support/mp3_probe.h"

namespace fs = std::filesystem;

namespace {

struct LayoutCase {
  const char* fixture;
  int32_t code;
};

const LayoutCase kLayouts[] = {
    {"list-data-in-comment.wav", 0},  // "data" inside a LIST/INFO comment before the data chunk
    {"junk-before-fmt.wav", 0},
    {"bext-before-fmt.wav", 0},
    {"odd-chunk-pad.wav", 0},  // a 3-byte chunk and its pad byte
    {"fact-18-byte-fmt.wav", 0},
    {"extensible-16.wav", 0},
    {"list-after-data.wav", 0},  // not sound: the samples end with the data chunk
    {"id3-after-data.wav", 0},
    {"data-size-past-end.wav", 0},  // the samples run to the end of the file
    {"data-size-zero.wav", 0},
    {"data-size-ffffffff.wav", 0},
    {"extensible-24.wav", 102},
    {"extensible-float.wav", 102},
    {"junk-overruns-before-fmt.wav", 102},
    {"fmt-overruns.wav", 102},
};

std::string fixture(const std::string& name) { return std::string(VEK_WAV_FIXTURES) + "/" + name; }

// Encodes a fixture in `deployment`; the result code, and the decoded signal
// when it is 0.
int32_t encodeFixture(const vek::test::Deployment& deployment, const std::string& name, std::vector<int16_t>& pcm) {
  fs::copy_file(fixture(name), deployment.file("in.wav"), fs::copy_options::overwrite_existing);
  fs::remove(deployment.file("out.mp3"));
  vek::test::EngineLibrary engine(deployment.dir());
  const int32_t code = engine.encode(deployment.windows("in.wav"), deployment.windows("out.mp3"));
  if (code == 0) {
    const auto probe = vek::test::probeMp3(deployment.file("out.mp3"), true);
    EXPECT_TRUE(probe.decoded) << probe.error;
    pcm = probe.pcm;
  }
  return code;
}

}  // namespace

TEST(WavLayouts, EncodeLikeTheCanonicalFile) {
  vek::test::Deployment deployment;
  std::vector<int16_t> clean;
  ASSERT_EQ(encodeFixture(deployment, "clean.wav", clean), 0);
  ASSERT_GT(clean.size(), 4000u);
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(c.fixture);
    std::vector<int16_t> pcm;
    const int32_t code = encodeFixture(deployment, c.fixture, pcm);
    EXPECT_EQ(code, c.code);
    if (code == 0 && c.code == 0) {
      EXPECT_TRUE(pcm == clean) << "decoded " << pcm.size() << " samples, clean " << clean.size();
    }
  }
}
