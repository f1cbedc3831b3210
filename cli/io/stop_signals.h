// The signals that stop a run of vek: SIGINT (Ctrl-C), SIGTERM and SIGHUP.
//
// They are watched once, from vek's start to its end, whatever it is doing:
// the handler only records the first that came and wakes whoever waits on
// the stop descriptor. Each step of a command looks at the record where it
// can stop cleanly (between blocks of a conversion or a copy, around the
// encode, before a tag write), so that vek is never ended half way through
// a write and its temporaries always go. A signal that came in ignored
// (`nohup`, a background job of a script) stays ignored.
//
// SIGPIPE is ignored for the whole run: a write to a reader that has gone
// fails with EPIPE instead, and the writer says what that means (standard
// output gone: the run stops as for a signal; stderr gone: the progress
// stops and the job goes on).
#pragma once

namespace vek::cli {

// Installs the handlers (and ignores SIGPIPE); once, at vek's start.
void watchStopSignals();

// The signal the run stops for: the first of SIGINT, SIGTERM and SIGHUP
// that came, or SIGPIPE once the reader of standard output has gone; 0
// while nothing asked vek to stop.
int stopSignal();
inline bool stopRequested() { return stopSignal() != 0; }

// Records a stop vek found itself (SIGPIPE: the reader of standard output
// has gone); a stop already recorded stays.
void requestStop(int signal);

// Readable from the first stop on, and stays so: poll it beside a read or a
// write that may block, or watch it from a main loop. -1 when no pipe could
// be made (no descriptor left): then only the record says it.
int stopDescriptor();

// The exit status of a run whose command ended with `status`: after a stop,
// 128 + its signal, as a shell reports a process that a signal ended.
int exitStatusAfterStop(int status);

}  // namespace vek::cli
