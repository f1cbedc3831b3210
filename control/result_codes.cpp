// The result-code table of encode requests.
#include "control/result_codes.h"

#include <algorithm>
#include <array>

namespace vek::control {
namespace {

// The control's refusals and the engine's job results (vek/result_codes.h
// describes each), with the texts ErrorCode carries.
constexpr std::array<ResultCodeEntry, 20> kTable{{
    {kResultOk, "No error "},
    {kRefusedSameFile, "The input file is the same as the output"},
    {kRefusedInputEmpty, "The input file is empty "},
    {kRefusedOutputEmpty, "The outputfile file is empty "},
    {kRefusedInputInvalid, "The input file or path is invalid"},
    {kRefusedBusy, "Already executing , wait for the end or call the cancel function"},
    {kRefusedPriority, "Invalid priority level"},
    {kResultEncoderUnavailable, "Unable to load required dll"},
    {kResultInvalidWav, "Invalid wav file"},
    {kResultInputOpenFailed, "Error openning the wav file"},
    {kResultOutputCreateFailed, "Cannot create the destination mp3 file"},
    {kResultStreamRefused, "Error opening encoding stream or invalid settings"},
    {kResultEncoderFailed, "Encoder failed, contact the developer"},
    {kResultOutputWriteFailed, "Output file write error"},
    {kResultInvalidBitrate, "Invalid bitrate value "},
    {kResultInvalidQuality, "Invalid quality settings"},
    {kResultOutputNameMissing, "Destination filename is missing"},
    {kResultOutputFolderFailed, "Cannot create destination folder"},
    {kResultUserAbort, "User abort"},
    {kResultInvalidStereoMode, "Invalid stereo mode value"},
}};

// reportFor searches by halves and would miss entries in an unsorted table, so an entry placed out
// of code order fails the build. Equal neighbours would pass this check, and the lookup would then
// find only the first of them.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const ResultCodeEntry& a, const ResultCodeEntry& b) { return a.code < b.code; }));

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const ResultCodeEntry> resultCodeTable() { return kTable; }

ResultReport reportFor(int32_t code) {
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), code,
                                   [](const ResultCodeEntry& e, int32_t c) { return e.code < c; });
  // The search stops at the first entry whose code is not less than the one sought. That may be
  // the end of the table or the next higher code, so both are ruled out before the entry is used:
  // 112 finds its own entry and reports "User abort".
  if (it != kTable.end() && it->code == code) return {code, std::string(it->message)};
  // The number is replaced here, so the original code survives only in the text.
  return {kUnexpectedResultNumber, "Unexpected error " + std::to_string(code)};
}

}  // namespace vek::control
