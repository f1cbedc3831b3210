// The commands of vek, one file each; each returns the exit code.
#pragma once

#include "cli/app/command_line.h"

namespace vek::cli {

int runEncode(const EncodeRequest& r);
int runBatch(const BatchRequest& r);
int runTagShow(const TagShowRequest& r);
int runTagSet(const TagSetRequest& r);
int runTagRemove(const TagRemoveRequest& r);
int runGenres();
int runAbout(const AboutRequest& r);
int runExample(const ExampleRequest& r);

}  // namespace vek::cli
