/*
 * Answers whether this process could reach nice -10 and, where it could not, turns a request for
 * high priority into normal. The rights are looked up only when priority 3 was asked for: first
 * the effective capabilities, then the nice limit.
 */
#include "cli/encode/priority_check.h"

#include <linux/capability.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vek::cli {
namespace {

constexpr int32_t kHighPriority = 3;
constexpr int32_t kNormalPriority = 2;
constexpr rlim_t kHighNice = 10;  // the high class is nice -10

// The effective capabilities, from /proc/self/status; 0 when unreadable.
unsigned long long effectiveCapabilities() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    unsigned long long caps = 0;
    std::istringstream(line.substr(7)) >> std::hex >> caps;
    return caps;
  }
  return 0;
}

}  // namespace

bool canRaisePriority() {
  if ((effectiveCapabilities() >> CAP_SYS_NICE) & 1u) return true;
  // RLIMIT_NICE allows nice values down to 20 - limit.
  rlimit limit{};
  // A soft limit of 30 allows 20 - 30 = -10 and passes; 29 stops at -9 and does not. A failed
  // getrlimit counts as no right.
  return ::getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20 + kHighNice);
}

EncodeSettings withPossiblePriority(const EncodeSettings& settings, std::ostream& err) {
  EncodeSettings s = settings;
  if (s.priority == kHighPriority && !canRaisePriority()) {
    err << "vek: warning: " << kCannotRaisePriority << "\n";
    s.priority = kNormalPriority;
  }
  return s;
}

}  // namespace vek::cli
