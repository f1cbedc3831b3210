// The number and message the control reports for each code that ends an
// encode request (vek/result_codes.h defines the codes) through its ErrorCode
// event; hosts reach them through vek::resultMessage and vek::resultNumber.
//
// One table holds every code that has a message of its own; any other value
// is reported as number 255 with "Unexpected error " followed by the value in
// decimal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vek/result_codes.h>

namespace vek::control {

struct ResultCodeEntry {
  int32_t code;
  std::string_view message;  // exact text, trailing blanks included
};

// Every code with a message of its own, in increasing order.
std::span<const ResultCodeEntry> resultCodeTable();

struct ResultReport {
  int32_t number;
  std::string description;
};

// What the control reports for a code: the code and its message, or 255 and
// "Unexpected error <code>" ("Unexpected error -5" for -5).
ResultReport reportFor(int32_t code);

}  // namespace vek::control
