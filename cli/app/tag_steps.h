// The steps the tag commands share: reading the tags and genres through a
// control, and their failures as vek prints them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vek/VekEncode.h>

#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

// Collects the names of Generate_ID3v1Genre.
class GenreSink : public vek::VekEncodeEvents {
 public:
  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override {
    if (ClearFlag) {
      names.clear();
    } else {
      names.push_back(Genre);
    }
  }
  std::vector<std::string> names;
};

// The genre list of the control, through `sink`.
GenreTable readGenres(vek::VekEncode& control, GenreSink& sink);

// The file's tags as the control reads them.
TagRead<Id3v1Fields> readV1(vek::VekEncode& control, const std::string& windows);

TagRead<Id3v2Fields> readV2(vek::VekEncode& control, const std::string& windows);

// A tag command asked to stop before a write: the file keeps every write
// done so far (each is whole), and the rest is not made.
int tagCommandStopped();

// A tag write's failure, with vek's line when another program writes the
// file or too few descriptors are free.
int tagWriteFailed(TagMethod method, int32_t code, const std::string& posix, DoneBefore done = DoneBefore::Nothing);

// A tag command refused before it read anything: the file is in use. The
// code is the command's own for a target it cannot open; the message is
// vek's, since nothing failed to open or read.
int tagFileInUse(TagMethod method, const std::string& posix, DoneBefore done = DoneBefore::Nothing);

// A tag command's file reached through another user's symbolic link in a
// shared folder is not written (shared_folder.h); true when refused (printed).
bool refusedSharedLink(const std::string& posix);

// Runs `one` on each file in turn and gives the command's exit code. One
// file: its own code, as the command always gave. More: each name is
// checked first (a name the control cannot take is a usage error, exit 2,
// before any file); then a file that fails is named (its own message first)
// and the rest are done, exit 1 when any failed; a usage error found at a
// file (a genre not in the list) ends the run with 2; a stop ends the run
// before the next file.
int forEachTagFile(const std::string& command, const std::vector<std::string>& files,
                   const std::function<int(const std::string&)>& one);

}  // namespace vek::cli
