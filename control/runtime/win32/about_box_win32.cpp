// The About box on Windows: not drawn yet; About returns at once, as it does
// where there is no display.
#include "control/about_box.h"

namespace vek::control {

void showAboutBox(const PollTimer& /*ticks*/) {}

}  // namespace vek::control
