/*
 * Sets a nice value thread by thread through the entries of /proc/self/task, or with one
 * setpriority call when that folder cannot be opened.
 */
#include "platform/priority.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>

namespace vek::platform {

int niceValueOf(PriorityClass priority) {
  switch (priority) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::High: return -10;
    case PriorityClass::Normal: break;
  }
  return 0;
}

bool SetPriorityClass(PriorityClass priority) {
  const int nice = niceValueOf(priority);
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return ::setpriority(PRIO_PROCESS, 0, nice) == 0;
  bool all = true;
  while (const dirent* entry = ::readdir(tasks)) {
    // Skips "." and ".."; the other names are thread ids.
    if (entry->d_name[0] == '.') continue;
    const auto tid = static_cast<id_t>(std::strtol(entry->d_name, nullptr, 10));
    // One refusal does not end the walk.
    if (::setpriority(PRIO_PROCESS, tid, nice) != 0) all = false;
  }
  ::closedir(tasks);
  return all;
}

}  // namespace vek::platform
