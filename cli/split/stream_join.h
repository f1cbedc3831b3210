// Joins the MP3 streams of the segments of one input into the stream one
// encode of the whole would have made: from each segment the frames of its
// share, and for VBR one info frame for the whole.
#pragma once

#include <memory>
#include <optional>

#include <vek/file_sharing.h>
#include <string>
#include <vector>

#include "cli/split/segment_plan.h"

namespace vek::cli {

struct SegmentStream {
  std::string path;       // the segment's MP3 file
  bool complete = false;  // its encode ran to the end (not cancelled)
};

struct JoinOutcome {
  std::string error;  // empty, or what went wrong reading or writing
  // Every frame two neighbours both encoded is the same in both, and for
  // CBR every frame's padding bit is the one the whole stream has there.
  bool seamsAgree = true;
  bool shapeAgrees = true;  // every segment's frames have the planned shape
  uint64_t frames = 0;      // audio frames in the joined stream
};

// How many frames before each seam vek compares between the segment that
// keeps them and the next one's warm-up (the tail after the seam is
// compared too, but for its last frame, which the flush shapes).
inline constexpr uint32_t kSeamCheckFrames = 4;

class Joiner;

// The join of the segments' streams: `streams.back()`, the closing
// segment's, is the output file itself, open (and locked) as `output`: its
// frames are read first, then the shares are written over it from its
// start, and the file is cut where the joined stream ends. With a cancelled
// segment the stream ends with that segment's frames (the contiguous part
// done; none when its encode made no file). With `vbr`, the info frame in
// front is rebuilt for the whole stream from libmp3lame's own (the closing
// segment's, which ran to its end). With `cbrInfoSamples` (the input's sample frames), a whole CBR
// stream gets the Info frame that addInfoFrame (info_frame_file.h) would put
// in front of it. The output is closed at the end.
//
// It runs a segment at a time while the others still encode: begin once
// the closing segment's encode is done with the output, add each segment as
// soon as it and those before it are done, finish when all are. `whole`:
// every segment is complete and nothing was cancelled. `plan` and `shape`
// must outlive the object.
class StreamJoin {
 public:
  StreamJoin(const std::vector<Segment>& plan, const StreamShape& shape, bool vbr,
             std::optional<uint64_t> cbrInfoSamples);
  ~StreamJoin();
  StreamJoin(const StreamJoin&) = delete;
  StreamJoin& operator=(const StreamJoin&) = delete;

  // Only the paths of the first and the last of `streams` are read here.
  // False when the join has failed already.
  bool begin(vek::SharedFile& output, const std::vector<SegmentStream>& streams);
  // Adds segment `index` when it is the next one and the one before it was
  // complete; otherwise does nothing.
  void add(size_t index, const SegmentStream& stream);
  size_t added() const;
  // Adds what is left, then cuts the file, writes the info frame and closes it.
  JoinOutcome finish(const std::vector<SegmentStream>& streams, bool whole);

 private:
  std::unique_ptr<Joiner> joiner_;
};

// The first audio frame's header of an MP3 file has the shape planned for
// its stream (sample rate, MPEG version, and for CBR the bit rate); nullopt
// while the file holds no whole frame yet.
std::optional<bool> streamHasShape(const std::string& path, const StreamShape& shape, bool vbr);

}  // namespace vek::cli
