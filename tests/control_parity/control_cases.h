// The table of control cases that both controls are held to: each case a
// short sequence of steps (a method call or a wait on the control's thread,
// or a look at the files it made) with what must follow from each.
//
// Arguments written "$name" stand for a file in the case's own folder, in
// the Windows form; the runner writes the fixtures it knows by name there
// first (control_cases.cpp lists them).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/control_parity/control_calls.h"

namespace vek::parity {

// The events a step must raise, as ControlDriver records them.
struct ExpectedEvents {
  enum class Rule {
    Exact,    // exactly `lines`
    JobEnd,   // Progress events only, each new and rising, 0 to 99, at least
              // `count` of them; then `lines`
    Leading,  // `count` events, the first of them `lines`
  };
  Rule rule = Rule::Exact;
  std::vector<std::string> lines;
  size_t count = 0;
};

enum class StepKind {
  Call,            // `method` with `args`
  UntilFinished,   // pump until Finished (60 s at most)
  UntilProgress,   // pump until a Progress event (60 s at most)
  Quiet,           // pump a little over two timer ticks
  Mp3Mode,         // args: an MP3 file, the channel mode of all its frames
  SameBytes,       // args: two files, "equal" or "different"
  Deployed,        // args: "yes" or "no": the control has deployed its libraries
  Release,         // the driver lets the control go
  EngineUnloaded,  // every engine copy the control deployed can be deleted
};

struct Step {
  StepKind kind = StepKind::Call;
  std::string method;
  std::vector<std::string> args;
  ExpectedEvents events;              // raised during the step; none by default
  std::optional<std::string> result;  // the call's value (CallResult::value)
  std::vector<std::string> outs;      // the by-reference arguments afterwards
  // The error the call raises; "$name" words of its text are resolved as
  // arguments are.
  std::optional<RaisedError> raised;
};

struct ControlCase {
  std::string name;  // letters, digits and '_'
  std::vector<Step> steps;
  // "$name": the temporary folder the control is given (a fixture, written
  // first); the case's folder when empty.
  std::string tempFolder = {};
  friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<ControlCase>& controlCases();

// Writes the fixture `name` at `path` when it is one the table uses; false
// when the name is no fixture.
bool writeFixture(const std::string& name, const std::string& path);

}  // namespace vek::parity
