// The worker process of one segment of a split encode: `vek` started by its
// parent with kSegmentWorkerArgument (segment_job.h). It writes its segment's
// WAV file from the input it was handed, encodes it through a control of its
// own, and reports to the parent until the encode ends or, for a segment
// that does not end the stream, until its MP3 file holds the frames vek
// keeps from it.
#pragma once

namespace vek::cli {

// The worker's whole run; the process's exit status.
int runSegmentWorker();

}  // namespace vek::cli
