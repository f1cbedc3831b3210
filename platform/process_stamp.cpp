// See process_stamp.h.
#include "platform/process_stamp.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vek::platform {
namespace {

// Field 22 of /proc/<pid>/stat; nullopt when it cannot be read. The name
// (field 2) is in parentheses and may hold spaces: the fields are counted
// from the last ')'.
std::optional<uint64_t> startTicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number != 22) continue;
    uint64_t ticks = 0;
    const auto [end, err] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (err != std::errc{} || end != field.data() + field.size() || ticks == 0) return std::nullopt;
    return ticks;
  }
  return std::nullopt;
}

std::string currentBoot() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  in >> id;
  if (id.size() < 8) return "0";
  id.resize(8);
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "0";
  }
  return id;
}

// A run of decimal digits at the front of `text`, taken off it.
std::optional<uint64_t> takeNumber(std::string_view& text) {
  uint64_t value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc{} || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

bool takeDash(std::string_view& text) {
  if (text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return true;
}

bool isBoot(std::string_view text) {
  if (text == "0") return true;
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

bool isSuffix(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

ProcessStamp currentProcessStamp() {
  static const ProcessStamp stamp = [] {
    ProcessStamp s;
    s.pid = ::getpid();
    s.startTicks = startTicksOf(s.pid).value_or(0);
    s.boot = currentBoot();
    return s;
  }();
  // A forked child is another process: only the parent's stamp is cached.
  if (stamp.pid == ::getpid()) return stamp;
  ProcessStamp s;
  s.pid = ::getpid();
  s.startTicks = startTicksOf(s.pid).value_or(0);
  s.boot = stamp.boot;
  return s;
}

std::string stampText(const ProcessStamp& stamp) {
  return std::to_string(stamp.pid) + "-" + std::to_string(stamp.startTicks) + "-" + stamp.boot;
}

std::optional<ProcessStamp> stampInName(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  const auto pid = takeNumber(rest);
  if (!pid || *pid == 0 || *pid > static_cast<uint64_t>(INT32_MAX) || !takeDash(rest)) return std::nullopt;
  const auto start = takeNumber(rest);
  if (!start || !takeDash(rest)) return std::nullopt;
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || !isBoot(rest.substr(0, dash)) || !isSuffix(rest.substr(dash + 1))) {
    return std::nullopt;
  }
  ProcessStamp stamp;
  stamp.pid = static_cast<pid_t>(*pid);
  stamp.startTicks = *start;
  stamp.boot = std::string(rest.substr(0, dash));
  return stamp;
}

bool processHasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && (errno == ESRCH || errno == EPERM); }

bool processHasEnded(const ProcessStamp& stamp) {
  const std::string boot = currentProcessStamp().boot;
  if (stamp.boot != "0" && boot != "0" && stamp.boot != boot) return true;
  if (processHasEnded(stamp.pid)) return true;
  if (stamp.startTicks == 0) return false;
  // The id runs: ours only if it started when ours did. One that cannot be
  // read counts as ours, so that a live process never loses its files.
  const auto start = startTicksOf(stamp.pid);
  return start && *start != stamp.startTicks;
}

}  // namespace vek::platform
