// A small host for the reliability tests: loads one copy of the engine
// library and sends it a list of commands through interface1, as the control
// would, in a process of its own, so that a test can limit its file sizes,
// run it as another user or have it killed at any moment without touching
// the test process itself.
//
//   engine_runner [--fsize=BYTES] [--as-nobody] ENGINE.so STEP...
//
// Steps, in order:
//   keyword           the command with no arguments
//   keyword=text      the command with a text in arg1
//   keyword#number    the command with a number in arg1 (sign-extended)
//   passfiles=IN|OUT  the two paths of an encode job
//   wait              polls "intreturn" every millisecond until it is not 1000
//   killafter#NANOS   arms a timer that sends this process SIGKILL that many
//                     nanoseconds from now (finer than a signal sent from
//                     another process can be timed)
//   timer, elapsed    start a stopwatch; print "elapsed NANOS" since then
// Every command's result is printed as "keyword result" on its own line, at
// once, so a killed runner has printed what it did up to then.
//
// --fsize sets RLIMIT_FSIZE with SIGXFSZ ignored, so a write past the limit
// fails with EFBIG, as on a full disk. --as-nobody drops to user and group
// 65534 when started as root (exit status 3 when that is refused), so that
// file permissions hold as they do for a user.
#include <dlfcn.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Entry = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);

constexpr uid_t kNobody = 65534;

int usage() {
  std::fprintf(stderr, "usage: engine_runner [--fsize=BYTES] [--as-nobody] ENGINE.so STEP...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    if (option.rfind("--fsize=", 0) == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = std::strtoull(option.c_str() + 8, nullptr, 10);
      const rlimit rl{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
    } else if (option == "--as-nobody") {
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        return 3;
      }
    } else {
      return usage();
    }
  }
  if (at >= argc) return usage();
  void* engine = ::dlopen(argv[at], RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[at], ::dlerror());
    return 4;
  }
  const auto interface1 = reinterpret_cast<Entry>(::dlsym(engine, "interface1"));
  if (interface1 == nullptr) return 4;

  auto stopwatch = std::chrono::steady_clock::now();
  for (++at; at < argc; ++at) {
    const std::string step = argv[at];
    if (step == "timer") {
      stopwatch = std::chrono::steady_clock::now();
      continue;
    }
    if (step == "elapsed") {
      const auto ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - stopwatch);
      std::printf("elapsed %lld\n", static_cast<long long>(ns.count()));
      std::fflush(stdout);
      continue;
    }
    if (step.rfind("killafter#", 0) == 0) {
      const long long ns = std::strtoll(step.c_str() + 10, nullptr, 10);
      sigevent event{};
      event.sigev_notify = SIGEV_SIGNAL;
      event.sigev_signo = SIGKILL;
      timer_t timer;
      itimerspec when{};
      when.it_value.tv_sec = ns / 1000000000;
      when.it_value.tv_nsec = ns % 1000000000;
      if (ns <= 0) ::raise(SIGKILL);
      if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || ::timer_settime(timer, 0, &when, nullptr) != 0) {
        return 5;
      }
      continue;
    }
    if (step == "wait") {
      int32_t state;
      while ((state = interface1("intreturn", 0, 0, 0)) == 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::printf("wait %d\n", state);
      continue;
    }
    const size_t mark = step.find_first_of("=#");
    const std::string keyword = step.substr(0, mark);
    int32_t result;
    if (mark == std::string::npos) {
      result = interface1(keyword.c_str(), 0, 0, 0);
    } else if (step[mark] == '#') {
      const auto number = static_cast<int32_t>(std::strtol(step.c_str() + mark + 1, nullptr, 10));
      result = interface1(keyword.c_str(), static_cast<intptr_t>(number), 0, 0);
    } else if (keyword == "passfiles") {
      const std::string paths = step.substr(mark + 1);
      const size_t bar = paths.find('|');
      const std::string input = paths.substr(0, bar);
      const std::string output = bar == std::string::npos ? std::string() : paths.substr(bar + 1);
      result = interface1("passfiles", reinterpret_cast<intptr_t>(input.c_str()),
                          reinterpret_cast<intptr_t>(output.c_str()), 0);
    } else {
      const std::string text = step.substr(mark + 1);
      result = interface1(keyword.c_str(), reinterpret_cast<intptr_t>(text.c_str()), 0, 0);
    }
    std::printf("%s %d\n", keyword.c_str(), result);
    std::fflush(stdout);
  }
  ::dlclose(engine);
  return 0;
}
