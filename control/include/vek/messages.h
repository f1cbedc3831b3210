// The control's texts for a host to show: the message of each result code
// and the About box's title and text.
#pragma once

#include <cstdint>
#include <string>

#include <vek/result_codes.h>

namespace vek {

// The message the ErrorCode event carries with a job result or a refusal
// (result_codes.h), trailing blanks included: "No error " for 0, "User abort"
// for 112, ...; "Unexpected error " and the code for a code without a message
// of its own (the event's number is then kUnexpectedResultNumber).
std::string resultMessage(int32_t code);

// The number the ErrorCode event carries for a code: the code itself, or
// kUnexpectedResultNumber.
int32_t resultNumber(int32_t code);

// What ControlName returns and the About box shows as its title.
std::string controlTitle();

// The About box's text, ending in CR LF as the box shows it; for hosts that
// cannot show the box.
std::string aboutText();

}  // namespace vek
