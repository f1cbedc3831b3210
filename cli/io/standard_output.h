// Standard output that vek was started without (`>&-`). Left closed, the
// first descriptor vek or a library opens would take its number, and what
// vek writes to standard output would go into that file or fail with a
// misleading error; so the number is held by a descriptor that refuses
// writes, and vek says that standard output is closed.
#pragma once

namespace vek::cli {

// At the start of main: holds descriptor 1 when it is not open.
void holdClosedStandardOutput();

// True when vek was started with standard output closed.
bool standardOutputClosed();

}  // namespace vek::cli
