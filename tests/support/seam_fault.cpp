/*
 * Replaces chosen entries of the system-call table with wrappers that ask one shared counter
 * whether to fail or to pass the call on to the real routine. The wrappers are plain function
 * pointers and cannot capture anything, so their state lives at namespace scope, which is why only
 * one SeamFault may live at a time. The record of the failure outlives the object, so it can be
 * read after the table is restored.
 */
#include "tests/support/seam_fault.h"

#include <atomic>
#include <cassert>
#include <optional>

namespace vek::test {

namespace {

using platform::realSysCalls;
using platform::sys;

std::atomic<int> gCalls{0};
std::atomic<int> gFailAt{0};
std::atomic<bool> gFired{false};
std::atomic<bool> gLive{false};
int gError = EIO;
SeamFault::Filter gFilter = nullptr;
std::atomic<SeamCall> gFailedCall{SeamCall::Open};

// True when this call is the one to fail.
bool failNow(SeamCall call, int fd) {
  // Calls the filter turns away are not counted, so failAt numbers only accepted ones.
  if (gFilter != nullptr && !gFilter(fd)) return false;
  // The count starts at 1, so a failAt of 0 never matches. With 3, calls one and two pass, the
  // third fails and later ones pass again.
  if (++gCalls != gFailAt) return false;
  gFired = true;
  gFailedCall = call;
  errno = gError;
  return true;
}

void install(SeamCall call) {
  platform::SysCalls& s = sys();
  switch (call) {
    case SeamCall::Open:
      s.open = [](const char* p, int f, mode_t m) {
        return failNow(SeamCall::Open, -1) ? -1 : realSysCalls().open(p, f, m);
      };
      break;
    case SeamCall::Read:
      s.read = [](int fd, void* b, size_t n) -> ssize_t {
        return failNow(SeamCall::Read, fd) ? -1 : realSysCalls().read(fd, b, n);
      };
      break;
    case SeamCall::Write:
      s.write = [](int fd, const void* b, size_t n) -> ssize_t {
        return failNow(SeamCall::Write, fd) ? -1 : realSysCalls().write(fd, b, n);
      };
      break;
    case SeamCall::Lseek:
      s.lseek = [](int fd, off_t o, int w) -> off_t {
        return failNow(SeamCall::Lseek, fd) ? -1 : realSysCalls().lseek(fd, o, w);
      };
      break;
    case SeamCall::Fsync:
      s.fsync = [](int fd) { return failNow(SeamCall::Fsync, fd) ? -1 : realSysCalls().fsync(fd); };
      break;
    case SeamCall::Close:
      s.close = [](int fd) {
        // The decision comes first, but the real close may change errno, so the injected error is
        // set again afterwards.
        const bool fail = failNow(SeamCall::Close, fd);
        const int result = realSysCalls().close(fd);
        if (fail) errno = gError;
        return fail ? -1 : result;
      };
      break;
    case SeamCall::Ftruncate:
      s.ftruncate = [](int fd, off_t n) {
        return failNow(SeamCall::Ftruncate, fd) ? -1 : realSysCalls().ftruncate(fd, n);
      };
      break;
    case SeamCall::Rename:
      s.rename = [](const char* a, const char* b) {
        return failNow(SeamCall::Rename, -1) ? -1 : realSysCalls().rename(a, b);
      };
      break;
    case SeamCall::Unlink:
      s.unlink = [](const char* p) { return failNow(SeamCall::Unlink, -1) ? -1 : realSysCalls().unlink(p); };
      break;
    case SeamCall::Mkdir:
      s.mkdir = [](const char* p, mode_t m) { return failNow(SeamCall::Mkdir, -1) ? -1 : realSysCalls().mkdir(p, m); };
      break;
  }
}

}  // namespace

const char* seamCallName(SeamCall call) {
  // Indexed by the enum's value, so the names must stay in the order of SeamCall.
  static const char* const kNames[] = {"open",  "read",      "write",  "lseek",  "fsync",
                                       "close", "ftruncate", "rename", "unlink", "mkdir"};
  return kNames[static_cast<unsigned>(call)];
}

SeamFault::SeamFault(std::initializer_list<SeamCall> calls, int failAt, int error, Filter onlyFor) {
  assert(!gLive && "one SeamFault at a time");
  gLive = true;
  gCalls = 0;
  gFailAt = failAt;
  gFired = false;
  gError = error;
  gFilter = onlyFor;
  // Wrappers go in last, once the counters, error and filter they read are set.
  for (SeamCall call : calls) install(call);
}

// The body runs before restore_ is destroyed, so the table is put back after the flag is cleared.
SeamFault::~SeamFault() { gLive = false; }

int SeamFault::calls() const { return gCalls; }
bool SeamFault::fired() const { return gFired; }

std::optional<SeamCall> lastFailedCall() {
  if (!gFired) return std::nullopt;
  return gFailedCall.load();
}

int failEachCallInTurn(std::initializer_list<SeamCall> calls, const FaultRun& run, int error,
                       SeamFault::Filter onlyFor) {
  int total = 0;
  run.prepare();
  {
    // The inner scope ends before check, so check's own system calls are neither counted nor
    // failed; prepare likewise runs before the fault exists.
    SeamFault counting(calls, 0, error, onlyFor);
    run.act();
    total = counting.calls();
  }
  run.check(0);
  // With three counted calls the pass runs four times, and check receives 0, 1, 2 and 3; with
  // none, only check(0) happens.
  for (int nth = 1; nth <= total; ++nth) {
    run.prepare();
    {
      SeamFault fault(calls, nth, error, onlyFor);
      run.act();
    }
    run.check(nth);
  }
  return total;
}

}  // namespace vek::test
