// vek: the command-line program that hosts the MP3 encoding control.
#include <csignal>
#include <string>
#include <vector>

#include "cli/app/app.h"
#include "cli/io/standard_output.h"
#include "cli/io/stop_signals.h"
#include "cli/split/segment_job.h"
#include "cli/split/segment_worker.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor that could take its number.
  vek::cli::holdClosedStandardOutput();
  // Past a file-size limit (ulimit -f) a write must fail, so that the control
  // reports it (107 for an encode, 6 for a tag rewrite) and its clean-up
  // runs: the signal's default would end vek on the spot.
  std::signal(SIGXFSZ, SIG_IGN);
  // A segment of a split encode, started by another vek (segment_job.h).
  if (argc == 2 && std::string(argv[1]) == vek::cli::kSegmentWorkerArgument) return vek::cli::runSegmentWorker();
  // Ctrl-C, SIGTERM and SIGHUP stop the run cleanly from here to its end.
  vek::cli::watchStopSignals();
  return vek::cli::runVek(std::vector<std::string>(argv + 1, argv + argc));
}
