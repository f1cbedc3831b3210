// The batch view drawn from a scripted run (three files, two at a time, a
// pause, a failure) against golden output, escapes written out as <ESC>.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/terminal/batch_view.h"
#include "tests/support/file_bytes.h"

namespace vek::cli {
namespace {

std::string visible(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\033') {
      out += "<ESC>";
    } else if (c == '\r') {
      out += "<CR>";
    } else {
      out += c;
    }
  }
  return out;
}

void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(VEK_CLI_GOLDEN_DIR) + "/" + name;
  if (std::getenv("VEK_UPDATE_GOLDEN")) test::writeFile(path, actual);
  test::Bytes expected = test::readFile(path);
  EXPECT_EQ(actual, std::string(expected.begin(), expected.end())) << path;
}

TEST(BatchView, AScriptedRun) {
  std::ostringstream out;
  BatchView view(out, 3, 90.0, 0.0);
  view.started(0, "first.flac", 30.0, 0.0);
  view.started(1, "a-rather-long-name-of-a-file.wav", 40.0, 0.0);
  view.progress(0, 50, 1.0);
  view.progress(1, 25, 1.0);
  view.setPaused(true, 1.5);
  view.setPaused(false, 3.5);  // two seconds that count for no speed
  view.finished(0, "[1/3] first.flac: encoded in 0:03", 4.0);
  view.started(2, "third.ogg", 20.0, 4.0);
  view.finished(2, "[2/3] third.ogg: cannot read 'third.ogg' as audio: Format not recognised.", 4.5);
  view.progress(1, 99, 6.0);
  view.finished(1, "[3/3] a-rather-long-name-of-a-file.wav: encoded in 0:07", 7.0);
  view.close();
  expectGolden("batch_view.txt", visible(out.str()));
}

}  // namespace
}  // namespace vek::cli
