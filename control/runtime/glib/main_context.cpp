// Iteration over several GLib main contexts, and pumpEvents.
#include "control/runtime/glib/main_context.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <vek/VekEncode.h>

namespace vek::control {
namespace {

// A negative value means no limit, so it gives way to the other: earlier(-1, 40) is 40, and only
// two negatives leave the wait unlimited.
int earlier(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

struct Prepared {
  GMainContext* context;
  gint maxPriority;
  // An index rather than a pointer, because fds may reallocate as later contexts add their
  // descriptors.
  size_t firstFd;
  size_t fdCount;
};

}  // namespace

bool iterateContexts(std::span<GMainContext* const> contexts, int timeoutMs) {
  std::vector<Prepared> prepared;
  std::vector<GPollFD> fds;
  int timeout = timeoutMs;
  for (GMainContext* context : contexts) {
    if (context == nullptr) continue;
    // A context listed twice takes part once; the About box passes the same one twice when its
    // timer lives on the global default context.
    if (std::any_of(prepared.begin(), prepared.end(), [&](const Prepared& p) { return p.context == context; })) {
      continue;
    }
    if (!g_main_context_acquire(context)) continue;
    Prepared p{context, 0, fds.size(), 0};
    const bool ready = g_main_context_prepare(context, &p.maxPriority);
    gint contextTimeout = -1;
    size_t room = 8;
    // The query returns how many descriptors it needs, even beyond the room given. With 11, the
    // first pass offers 8 and the second, offering 11, fits.
    for (;;) {
      fds.resize(p.firstFd + room);
      const gint n = g_main_context_query(context, p.maxPriority, &contextTimeout, fds.data() + p.firstFd,
                                          static_cast<gint>(room));
      if (static_cast<size_t>(n) <= room) {
        p.fdCount = static_cast<size_t>(n);
        break;
      }
      room = static_cast<size_t>(n);
    }
    fds.resize(p.firstFd + p.fdCount);
    // A source that is already ready makes the wait zero, so the shared poll cannot delay it.
    timeout = earlier(timeout, ready ? 0 : contextTimeout);
    prepared.push_back(p);
  }
  // With no context acquired this returns at once, without waiting out timeoutMs.
  if (prepared.empty()) return false;

  if (!fds.empty() || timeout != 0) {
    g_poll(fds.data(), static_cast<guint>(fds.size()), timeout);
  }

  bool dispatched = false;
  for (const Prepared& p : prepared) {
    if (g_main_context_check(p.context, p.maxPriority, fds.data() + p.firstFd, static_cast<gint>(p.fdCount))) {
      dispatched = true;
    }
    g_main_context_dispatch(p.context);
  }
  // Ownership taken by the acquire above lasts until every context has dispatched, then each is
  // released once.
  for (const Prepared& p : prepared) g_main_context_release(p.context);
  return dispatched;
}

}  // namespace vek::control

namespace vek {

bool pumpEvents(std::chrono::milliseconds timeout) {
  // GLib counts in int milliseconds; any negative value waits without limit.
  const auto count = timeout.count();
  // Clamping before the cast keeps long waits from wrapping: 3000000000 ms becomes INT_MAX.
  const int timeoutMs = count < 0 ? -1 : static_cast<int>(std::min<decltype(count)>(count, INT_MAX));
  GMainContext* context = g_main_context_ref_thread_default();
  GMainContext* const contexts[] = {context};
  const bool dispatched = control::iterateContexts(contexts, timeoutMs);
  g_main_context_unref(context);
  return dispatched;
}

}  // namespace vek
