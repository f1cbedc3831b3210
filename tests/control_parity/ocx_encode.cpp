// The Windows side of the byte differential: runs each job of a job file
// (encode_jobs.h) through one control made by COM, one after the other, as
// a host would: MP3Encode, then the message loop until Finished. Prints
// each job's end ("<OutPutFile>\t<ErrorCode line>"); exits 0 when every job
// ended with ErrorCode 0.
#include <ole2.h>

#include <cstdio>
#include <string>

#include "tests/control_parity/com_driver.h"
#include "tests/control_parity/encode_jobs.h"

namespace {

constexpr int kJobBoundMs = 120000;

int runJobs(const std::string& jobFile) {
  FILE* in = std::fopen(jobFile.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", jobFile.c_str());
    return 2;
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  std::string whyNot;
  std::unique_ptr<vek::parity::ControlDriver> control = vek::parity::makeComDriver(whyNot);
  if (!control) {
    std::fprintf(stderr, "no control: %s\n", whyNot.c_str());
    return 2;
  }
  const vek::parity::MethodShape& encode = *vek::parity::findMethod("MP3Encode");
  int failed = 0;
  for (const std::vector<std::string>& job : vek::parity::parseEncodeJobs(text)) {
    control->events.clear();
    const vek::parity::CallResult r = control->call(encode, job);
    bool finished = !r.raised && control->pumpUntil(
                                     [&] {
                                       for (const std::string& line : control->events) {
                                         if (line == "Finished") return true;
                                       }
                                       return false;
                                     },
                                     kJobBoundMs);
    std::string end = r.raised   ? "raised " + std::to_string(r.raised->number) + " " + r.raised->description
                      : finished ? "no ErrorCode"
                                 : "not finished";
    for (const std::string& line : control->events) {
      if (line.rfind("ErrorCode ", 0) == 0) end = line;
    }
    if (end != "ErrorCode 0 No error ") ++failed;
    std::printf("%s\t%s\n", job.size() > 1 ? job[1].c_str() : "?", end.c_str());
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: control_parity_ocx_encode JOBFILE\n");
    return 2;
  }
  if (FAILED(::OleInitialize(nullptr))) return 3;
  const int result = runJobs(argv[1]);
  ::OleUninitialize();
  return result;
}
