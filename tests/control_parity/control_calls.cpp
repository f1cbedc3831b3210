// The method table's look-up.
#include "tests/control_parity/control_calls.h"

namespace vek::parity {

const MethodShape* findMethod(std::string_view name) {
  for (const MethodShape& m : kMethods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace vek::parity
