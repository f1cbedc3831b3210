// `vek encode` of one 10-minute stereo WAV file on every core against one
// job (`--jobs 1`) and against the lame program (`lame -b 128 -m j`), the
// three alternated in each round so that the machine's state weighs on all
// alike. Per program: wall time, CPU time (user + system, all threads) and
// peak resident memory of the whole run, best and median of the rounds.
//
// Peak memory: the largest single process's peak as the kernel keeps it, and
// the most that vek and its segment workers held together, sampled every
// 5 ms while it runs (shared pages, such as the libraries' code, count in every process).
//
// Goals on a 15-core machine: the default at least 8 times faster than lame,
// and a speed-up over --jobs 1 of at least 0.6 x cores. Run it under
// `taskset -c 0,1` for the 2-core figures (vek counts the cores it may use).
//
//   cli_split_bench [rounds]
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/input/wav_file.h"
#include "tests/support/temp_dir.h"

namespace {

struct Run {
  double wall = 0, cpu = 0;
  long peakKb = 0;      // the largest single process (the kernel's figure)
  long peakTreeKb = 0;  // the most the process and its children held at once
};

// Resident kilobytes of a process; 0 when it is gone.
long residentKb(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r");
  if (f == nullptr) return 0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The resident kilobytes of `pid` and its children (vek's segment workers),
// from the kernel's list of each thread's children: cheap enough not to
// take the measured program's time on two cores.
long treeResidentKb(pid_t pid) {
  long total = residentKb(pid);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return total;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((tasks + "/" + e->d_name + "/children").c_str(), "r");
    if (f == nullptr) continue;
    long child = 0;
    while (std::fscanf(f, "%ld", &child) == 1) total += residentKb(static_cast<pid_t>(child));
    std::fclose(f);
  }
  closedir(dir);
  return total;
}

// Runs argv in `cwd` with TMPDIR set, output to /dev/null; exits on failure.
Run measure(const std::vector<std::string>& argv, const std::string& cwd, const std::string& tmp) {
  std::fflush(stdout);  // or the child's copy of the buffer is written again
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TMPDIR", tmp.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  long peakTree = 0;
  // Sampled every 5 ms while it runs: the sum over the worker
  // processes, which no single process's peak shows.
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    peakTree = std::max(peakTree, treeResidentKb(pid));
    usleep(5000);
  }
  Run r;
  r.peakTreeKb = peakTree;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  r.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return r;
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<Run> runs;
  double best(double Run::*field) const {
    double b = 1e300;
    for (const Run& r : runs) b = std::min(b, r.*field);
    return b;
  }
  double median(double Run::*field) const {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  long peak() const {
    long p = 0;
    for (const Run& r : runs) p = std::max(p, r.peakKb);
    return p;
  }
  long peakTree() const {
    long p = 0;
    for (const Run& r : runs) p = std::max(p, r.peakTreeKb);
    return p;
  }
};

std::string onPath(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  const int cores = CPU_COUNT(&set);

  vek::test::TempDir dir;
  const std::string tmp = dir.file("tmp");
  mkdir(tmp.c_str(), 0700);
  std::printf("writing a 10-minute stereo WAV file...\n");
  if (std::string e = vek::cli::writeExampleWav(dir.file("ten.wav"), 600.0); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  std::vector<Program> programs = {
      {"vek encode (default)", {VEK_PROGRAM, "encode", "--quiet", "ten.wav", "split.mp3"}, {}},
      {"vek encode --jobs 1", {VEK_PROGRAM, "encode", "--quiet", "-j", "1", "ten.wav", "one.mp3"}, {}},
  };
  const std::string lame = onPath("lame");
  if (!lame.empty())
    programs.push_back({"lame -b 128 -m j", {lame, "--quiet", "-b", "128", "-m", "j", "ten.wav", "lame.mp3"}, {}});
  // Deploys the control's libraries (one engine copy per segment) outside the timings.
  measure(programs[0].argv, dir.path(), tmp);

  for (int round = 0; round < rounds; ++round) {
    for (Program& p : programs) p.runs.push_back(measure(p.argv, dir.path(), tmp));
  }
  std::printf("%d cores available; %d rounds, each program once per round\n", cores, rounds);
  std::printf("%-22s %9s %9s %9s %9s %12s %14s\n", "program", "wall best", "median", "CPU best", "median", "peak RSS",
              "all processes");
  for (const Program& p : programs) {
    std::printf("%-22s %8.2fs %8.2fs %8.2fs %8.2fs %9ld KB %11ld KB\n", p.name, p.best(&Run::wall),
                p.median(&Run::wall), p.best(&Run::cpu), p.median(&Run::cpu), p.peak(), p.peakTree());
  }
  const double split = programs[0].median(&Run::wall);
  const double one = programs[1].median(&Run::wall);
  std::printf("speed-up over --jobs 1: %.2f (goal: at least 0.6 x %d = %.1f)\n", one / split, cores, 0.6 * cores);
  if (programs.size() > 2) {
    std::printf("faster than lame: %.2f times (goal on 15 cores: at least 8)\n",
                programs[2].median(&Run::wall) / split);
  }
  return 0;
}
