// The tags a source file carries, as libsndfile reads them (FLAC and Ogg
// comments, AIFF text chunks, WAV LIST/INFO): title, artist, album, date,
// comment, track number and genre, for the tags vek writes after an encode.
#pragma once

#include <sndfile.h>

#include "cli/core/tag_edits.h"

namespace vek::cli {

// The fields the source has; a field it lacks (or holds only blanks) stays
// unset. A date that starts with a four-digit year gives that year.
TagEdits readSourceTags(SNDFILE* source);

// The fields of `given` (the command line), with those of `source` where the
// command line gave none.
TagEdits withSourceTags(const TagEdits& given, const TagEdits& source);

}  // namespace vek::cli
