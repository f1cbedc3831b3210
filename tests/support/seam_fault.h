// Fault injection through platform's system-call seam: count the calls of
// chosen routines and fail the Nth, and a loop that fails every call of a run
// in turn, so a fault suite covers each step a command takes without a list of
// hand-picked numbers that goes stale when the command changes.
#pragma once

#include <cerrno>
#include <functional>
#include <initializer_list>
#include <optional>

#include "platform/sys_calls.h"

namespace vek::test {

enum class SeamCall : unsigned { Open, Read, Write, Lseek, Fsync, Close, Ftruncate, Rename, Unlink, Mkdir };

const char* seamCallName(SeamCall call);

// While alive, the chosen routines are counted together, and the `failAt`th
// counted call (1-based; 0 fails none) fails with `error` without being made,
// except close, which is made and then reported as failed so that no
// descriptor leaks. `onlyFor`, when set, limits counting to calls that it
// accepts (given the descriptor, or -1 for calls that take a path). One
// SeamFault at a time; the counters are atomic, so a worker thread may make
// the calls. The seam table is restored when it goes.
class SeamFault {
 public:
  using Filter = bool (*)(int fd);
  SeamFault(std::initializer_list<SeamCall> calls, int failAt, int error = EIO, Filter onlyFor = nullptr);
  ~SeamFault();
  SeamFault(const SeamFault&) = delete;
  SeamFault& operator=(const SeamFault&) = delete;

  int calls() const;   // counted calls so far
  bool fired() const;  // the failAt'th call came

 private:
  platform::SysCallsOverride restore_;
};

// The routine whose call the last SeamFault failed; nullopt when none was.
// Valid until the next SeamFault starts.
std::optional<SeamCall> lastFailedCall();

// One pass of a fault loop: `prepare` lays out the files (outside the
// fault), `act` runs the command under test (inside it), `check` looks at the
// result and the files afterwards, told which call failed (0: none).
struct FaultRun {
  std::function<void()> prepare = [] {};
  std::function<void()> act;
  std::function<void(int nth)> check = [](int) {};
};

// Runs the pass once with nothing failing to count the calls, then once for
// each counted call n = 1, 2, ... with the nth failing. Returns the number of
// counted calls; the suite asserts that it is not 0, so a command that stops
// making the calls does not pass by testing nothing.
int failEachCallInTurn(std::initializer_list<SeamCall> calls, const FaultRun& run, int error = EIO,
                       SeamFault::Filter onlyFor = nullptr);

}  // namespace vek::test
