// vek::ControlError: an error of the control's machinery with its number and text.
#include <vek/VekEncode.h>

#include <utility>

namespace vek {

ControlError::ControlError(int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

}  // namespace vek
