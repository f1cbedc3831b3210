// The steps of a case: calls through the driver, waits on the control's
// thread, and looks at the files the control made.
#include "tests/control_parity/case_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"

namespace vek::parity {

namespace {

using Lines = std::vector<std::string>;

// How long a job of the table may take, under the sanitizers on a busy machine.
constexpr int kJobBoundMs = 60000;
// A little over two timer ticks (250 ms each): long enough for a tick to
// show what it would raise.
constexpr int kQuietMs = 600;

// Maps the "$name" words of the case table to paths in the case's folder. It keeps only a
// reference, so the TempDir must outlive it. What it has written is tracked on disk alone, so a
// second CaseFiles on the same folder finds the fixtures of the first.
class CaseFiles {
 public:
  explicit CaseFiles(const test::TempDir& folder) : folder_(folder) {}

  // "$name" is the Windows form of `name` in the folder (its fixture written
  // first); anything else stays as it is.
  std::string resolve(const std::string& arg) {
    if (arg.empty() || arg[0] != '$') return arg;
    const std::string name = arg.substr(1);
    const std::string local = localPath(name);
    // A file that is already there is kept, so a later step naming it sees what the control wrote
    // or changed, not a fresh fixture.
    if (!name.empty() && !std::filesystem::exists(local)) writeFixture(name, local);
    // Appended by hand: a name with a backslash has no form of its own on Linux.
    return name.empty() ? folder_.windows() : folder_.windows() + "\\" + name;
  }
  // A path this program opens for "$name".
  std::string localPath(std::string name) const {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name.empty() ? folder_.path() : folder_.file(name);
  }
  // An empty argument is allowed: arg[0] then reads the terminating null, and the result is the
  // folder itself.
  std::string localPathOf(const std::string& arg) const { return localPath(arg.substr(arg[0] == '$' ? 1 : 0)); }
  // `text` with each word that starts with '$' resolved.
  std::string resolveWords(const std::string& text) {
    std::string out;
    size_t from = 0;
    // Splits at single spaces and puts each one back, so runs of spaces survive as empty words.
    // Punctuation touching a "$name" counts as part of the name.
    for (size_t space; (space = text.find(' ', from)) != std::string::npos; from = space + 1) {
      out += resolve(text.substr(from, space - from)) + " ";
    }
    return out + resolve(text.substr(from));
  }

 private:
  const test::TempDir& folder_;
};

bool isProgress(const std::string& line) { return line.rfind("Progress ", 0) == 0; }

// Compares the events of one step with its rule. An ASSERT here leaves only this function; runCase
// notices the fatal failure and ends the case.
void checkEvents(const ExpectedEvents& expected, const Lines& raised) {
  using Rule = ExpectedEvents::Rule;
  const std::string all = testing::PrintToString(raised);
  switch (expected.rule) {
    case Rule::Exact: EXPECT_EQ(raised, expected.lines); return;
    // `count` is the exact total and `lines` only the beginning: with count 5 and two lines, five
    // events must come and the first two are compared.
    case Rule::Leading:
      EXPECT_EQ(raised.size(), expected.count) << all;
      ASSERT_GE(raised.size(), expected.lines.size()) << all;
      EXPECT_EQ(Lines(raised.begin(), raised.begin() + expected.lines.size()), expected.lines);
      return;
    // Here `lines` is the end of the events and `count` the least number of Progress events before
    // it. With lines {"Finished"} and count 2, "Progress 0", "Progress 40", "Finished" passes.
    case Rule::JobEnd: {
      ASSERT_GE(raised.size(), expected.lines.size()) << all;
      const auto tail = raised.end() - expected.lines.size();
      EXPECT_EQ(Lines(tail, raised.end()), expected.lines) << all;
      // Starts below zero so that a first "Progress 0" counts as rising.
      int last = -1;
      size_t progress = 0;
      for (auto it = raised.begin(); it != tail; ++it, ++progress) {
        ASSERT_TRUE(isProgress(*it)) << "only Progress before the end: " << all;
        // "Progress " has nine characters, so "Progress 42" gives 42.
        const int p = std::stoi(it->substr(9));
        EXPECT_GT(p, last) << "Progress that does not rise: " << all;
        EXPECT_LE(p, 99) << all;
        last = p;
      }
      EXPECT_GE(progress, expected.count) << "too few Progress events: " << all;
      return;
    }
  }
}

void runCall(const Step& step, ControlDriver& driver, CaseFiles& files) {
  const MethodShape* method = findMethod(step.method);
  ASSERT_NE(method, nullptr) << step.method;
  // Drivers pair arguments with parameter kinds by position, so the counts must agree before the
  // call.
  ASSERT_EQ(step.args.size(), method->params.size()) << "the table gives " << step.method << " the wrong arguments";
  std::vector<std::string> args;
  for (const std::string& arg : step.args) args.push_back(files.resolve(arg));

  const CallResult r = driver.call(*method, args);
  // An expected error settles the step: result and by-reference values are not compared.
  if (step.raised) {
    ASSERT_TRUE(r.raised) << step.method << " raised nothing";
    EXPECT_EQ(r.raised->number, step.raised->number);
    EXPECT_EQ(r.raised->description, files.resolveWords(step.raised->description));
    return;
  }
  ASSERT_FALSE(r.raised) << step.method << " raised " << r.raised->number << " " << r.raised->description;
  if (step.result) {
    EXPECT_EQ(r.value, *step.result);
  } else if (method->result == ResultKind::Empty) {
    EXPECT_EQ(r.value, kEmptyResult) << "a VARIANT result is always empty";
  }
  // An empty `outs` in the table means they are not checked, not that there are none.
  if (!step.outs.empty()) {
    EXPECT_EQ(r.outs, step.outs);
  }
}

// A loaded library cannot be deleted on Windows: an engine copy that can be
// is no longer loaded. (The encoder library is shared, and stays.)
void expectEngineCopiesDeletable(const std::string& deployment) {
  size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(deployment)) {
    if (entry.path().filename() == "zoraz3ada100.dll") continue;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(entry.path(), ec)) << entry.path() << " is still in use: " << ec.message();
    ++copies;
  }
  // Without this count, a folder holding no engine copy would pass with nothing tried.
  EXPECT_GT(copies, 0u) << "no engine copy was deployed";
}

// `from` is an index rather than an iterator because the event list grows, and may reallocate,
// while the driver pumps.
bool raisedSince(const ControlDriver& driver, size_t from, bool (*match)(const std::string&)) {
  return std::any_of(driver.events.begin() + from, driver.events.end(), match);
}

// Marks where the event list stands, does the step, then checks only what was added since. A wait
// therefore ignores a "Finished" or Progress that an earlier step already received.
void runStep(const Step& step, ControlDriver& driver, CaseFiles& files) {
  const size_t from = driver.events.size();
  switch (step.kind) {
    case StepKind::Call: runCall(step, driver, files); break;
    case StepKind::UntilFinished:
      EXPECT_TRUE(driver.pumpUntil(
          [&] { return raisedSince(driver, from, [](const std::string& l) { return l == "Finished"; }); }, kJobBoundMs))
          << "no Finished";
      break;
    case StepKind::UntilProgress:
      EXPECT_TRUE(driver.pumpUntil([&] { return raisedSince(driver, from, isProgress); }, kJobBoundMs))
          << "no Progress";
      break;
    // The condition is never true, so the driver pumps for the whole time; the check below judges
    // what arrived.
    case StepKind::Quiet: driver.pumpUntil([] { return false; }, kQuietMs); break;
    case StepKind::Mp3Mode: {
      const test::Mp3Probe probe = test::probeMp3(files.localPathOf(step.args[0]));
      ASSERT_TRUE(probe.decoded) << probe.error;
      const std::vector<std::string> names = {"stereo", "joint", "dual", "mono"};
      std::set<test::FrameMode> expected;
      // The position in `names` becomes the enum value ("joint" is 1), so the order must stay that
      // of FrameMode. Comparing whole sets also fails a file that mixes modes.
      expected.insert(
          static_cast<test::FrameMode>(std::find(names.begin(), names.end(), step.args[1]) - names.begin()));
      EXPECT_EQ(probe.modes, expected) << "the frames' channel mode is not " << step.args[1];
      break;
    }
    case StepKind::SameBytes: {
      const test::Bytes a = test::readFile(files.localPathOf(step.args[0]));
      const test::Bytes b = test::readFile(files.localPathOf(step.args[1]));
      // Two empty files would compare as equal, so emptiness fails first.
      ASSERT_FALSE(a.empty());
      ASSERT_FALSE(b.empty());
      EXPECT_EQ(a == b, step.args[2] == "equal") << step.args[0] << " and " << step.args[1];
      break;
    }
    case StepKind::Deployed:
      EXPECT_EQ(std::filesystem::exists(files.localPath("VekSoftware")), step.args[0] == "yes");
      break;
    case StepKind::Release: driver.release(); break;
    // Deletes the copies it checks, so a second such step finds none unless the engine was
    // deployed again.
    case StepKind::EngineUnloaded: expectEngineCopiesDeletable(files.localPath("VekSoftware")); break;
  }
  // Reached even when runCall stopped at an ASSERT, so the events of a failed call are still
  // reported.
  checkEvents(step.events, Lines(driver.events.begin() + from, driver.events.end()));
}

}  // namespace

std::string tempFolderFor(const ControlCase& c, const test::TempDir& folder) {
  if (c.tempFolder.empty()) return folder.path();
  CaseFiles files(folder);
  // Called only for its side effect of writing the fixture; the path comes from the lines below.
  files.resolve(c.tempFolder);
#ifdef _WIN32
  return folder.windows(c.tempFolder.substr(1));
#else
  return files.localPathOf(c.tempFolder);
#endif
}

void runCase(const ControlCase& c, ControlDriver& driver, const test::TempDir& folder) {
  CaseFiles files(folder);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + " " + (step.method.empty() ? "(wait or look)" : step.method));
    runStep(step, driver, files);
    // Fatal failures end the case because later steps build on earlier ones; after a failed EXPECT
    // the next step still runs.
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace vek::parity
