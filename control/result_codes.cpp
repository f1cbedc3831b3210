// The result-code table of encode requests.
#include "control/result_codes.h"

#include <algorithm>
#include <array>

namespace vek::control {
namespace {

// Codes 2 to 12 come from the control's own checks, 0 and 101 to 120 are the
// engine's job state after a job.
constexpr std::array<ResultCodeEntry, 20> kTable{{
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
}};

static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const ResultCodeEntry& a, const ResultCodeEntry& b) { return a.code < b.code; }));

}  // namespace

std::span<const ResultCodeEntry> resultCodeTable() { return kTable; }

ResultReport reportFor(int32_t code) {
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), code,
                                   [](const ResultCodeEntry& e, int32_t c) { return e.code < c; });
  if (it != kTable.end() && it->code == code) return {code, std::string(it->message)};
  return {kUnexpectedResultNumber, "Unexpected error " + std::to_string(code)};
}

}  // namespace vek::control
