// vek::ControlError: an error of the control's machinery with its number and text.
#include <vek/VekEncode.h>

namespace vek {

ControlError::ControlError(int32_t number, const std::string& description)
    : std::runtime_error(description), number_(number) {}

}  // namespace vek
