// The messages reported for result codes.
#include "control/result_codes.h"

#include <vek/result_codes.h>

#include <gtest/gtest.h>

#include <set>

namespace vek::control {
namespace {

struct Expected {
  int32_t code;
  const char* message;
  // GoogleTest finds this through argument-dependent lookup and prints the code of a failing row
  // instead of the bytes of the struct.
  friend void PrintTo(const Expected& e, std::ostream* os) { *os << e.code; }
};

// The exact texts, trailing blanks included.
const Expected kMessages[] = {
    {0, "No error "},
    {2, "The input file is the same as the output"},
    {3, "The input file is empty "},
    {4, "The outputfile file is empty "},
    {5, "The input file or path is invalid"},
    {9, "Already executing , wait for the end or call the cancel function"},
    {12, "Invalid priority level"},
    {101, "Unable to load required dll"},
    {102, "Invalid wav file"},
    {103, "Error openning the wav file"},
    {104, "Cannot create the destination mp3 file"},
    {105, "Error opening encoding stream or invalid settings"},
    {106, "Encoder failed, contact the developer"},
    {107, "Output file write error"},
    {108, "Invalid bitrate value "},
    {109, "Invalid quality settings"},
    {110, "Destination filename is missing"},
    {111, "Cannot create destination folder"},
    {112, "User abort"},
    {120, "Invalid stereo mode value"},
};

class ResultMessage : public testing::TestWithParam<Expected> {};

TEST_P(ResultMessage, IsReportedWithItsOwnNumberAndExactText) {
  // The fallback report would fail both checks, as it carries another number and the words
  // "Unexpected error".
  const ResultReport report = reportFor(GetParam().code);
  EXPECT_EQ(report.number, GetParam().code);
  EXPECT_EQ(report.description, GetParam().message);
}

// The code becomes part of the test name, such as Code112. Names must be unique and may not hold a
// minus sign, so each code may stand in kMessages once and none may be negative.
INSTANTIATE_TEST_SUITE_P(EveryCode, ResultMessage, testing::ValuesIn(kMessages),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// Comparing sets catches a difference in either direction: a code added to the table without a row
// in kMessages fails, and so does a row without a table entry. Sets drop duplicates, so a code
// listed twice in the table would not show here.
TEST(ResultCodes, TheTableHoldsExactlyTheCodesWithMessages) {
  std::set<int32_t> inTable;
  for (const ResultCodeEntry& e : resultCodeTable()) inTable.insert(e.code);
  std::set<int32_t> expected;
  for (const Expected& e : kMessages) expected.insert(e.code);
  EXPECT_EQ(inTable, expected);
}

// Every code the engine ends a job with is reported with its own message.
TEST(ResultCodes, EveryEngineResultHasAMessageOfItsOwn) {
  namespace e = vek;
  for (const int32_t code :
       {e::kResultOk, e::kResultEncoderUnavailable, e::kResultInvalidWav, e::kResultInputOpenFailed,
        e::kResultOutputCreateFailed, e::kResultStreamRefused, e::kResultEncoderFailed, e::kResultOutputWriteFailed,
        e::kResultInvalidBitrate, e::kResultInvalidQuality, e::kResultOutputNameMissing, e::kResultOutputFolderFailed,
        e::kResultUserAbort, e::kResultInvalidStereoMode}) {
    // Getting its own number back proves that the code was found in the table and did not fall
    // through to the unexpected error.
    EXPECT_EQ(reportFor(code).number, code);
  }
  // The running state is never a result: a tick that saw it would report it as unexpected.
  EXPECT_EQ(reportFor(e::kJobRunning).number, kUnexpectedResultNumber);
}

// The cases include neighbours of known codes, such as 11 and 113, a negative code, and 255, which
// has no message although it is the number reported. INT32_MIN has no positive counterpart in 32
// bits, so code that negated it to get its digits would fail.
TEST(ResultCodes, CodesWithoutAMessageGive255AndTheirDigits) {
  const std::pair<int32_t, const char*> cases[] = {
      {10, "Unexpected error 10"},     {11, "Unexpected error 11"},
      {113, "Unexpected error 113"},   {-5, "Unexpected error -5"},
      {1, "Unexpected error 1"},       {255, "Unexpected error 255"},
      {1000, "Unexpected error 1000"}, {INT32_MIN, "Unexpected error -2147483648"},
  };
  for (const auto& [code, text] : cases) {
    const ResultReport report = reportFor(code);
    // Spelled as a number, so changing kUnexpectedResultNumber fails here, while the test above
    // would follow the constant.
    EXPECT_EQ(report.number, 255) << code;
    EXPECT_EQ(report.description, text) << code;
  }
}

}  // namespace
}  // namespace vek::control
