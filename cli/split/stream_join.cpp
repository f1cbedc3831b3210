// See stream_join.h.
#include "cli/split/stream_join.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <vek/file_sharing.h>
#include "cli/mp3/info_frame.h"
#include "cli/mp3/mp3_frames.h"

namespace vek::cli {

namespace {

using Frame = std::vector<uint8_t>;

constexpr size_t kWriteBlock = 1 << 20;

bool hasShape(const FrameHeader& h, const StreamShape& shape, bool vbr) {
  return h.sampleRate == shape.sampleRate && h.version == shape.version && (vbr || h.bitrateKbps == shape.bitrateKbps);
}

// One segment's frames as the join meets them, numbered as the whole
// stream's frames.
class SegmentWalk {
 public:
  SegmentWalk(vek::SharedFile& file, uint64_t firstFrame)
      : reader_([&file](void* buffer, std::size_t n) { return file.read(buffer, n); }), next_(firstFrame) {}
  // The next audio frame and its number in the whole stream; the info frame
  // in front of the first is kept aside.
  std::optional<std::span<const uint8_t>> next(uint64_t& number) {
    auto frame = reader_.next();
    if (frame && first_) {
      first_ = false;
      if (!infoTagName(*frame).empty() || isInfoPlaceholder(*frame)) {
        info_.assign(frame->begin(), frame->end());
        frame = reader_.next();
      }
    }
    if (!frame) return std::nullopt;
    number = next_++;
    return frame;
  }
  const FrameHeader& header() const { return reader_.header(); }
  bool failed() const { return reader_.failed(); }
  const Frame& info() const { return info_; }

 private:
  FrameReader reader_;
  uint64_t next_;
  bool first_ = true;
  Frame info_;
};

}  // namespace

class Joiner {
 public:
  Joiner(const std::vector<Segment>& plan, const StreamShape& shape, bool vbr, std::optional<uint64_t> cbrInfoSamples)
      : plan_(plan), shape_(shape), vbr_(vbr), cbrInfoSamples_(cbrInfoSamples) {}

  bool begin(vek::SharedFile& out, const std::vector<SegmentStream>& streams);
  void add(size_t index, const SegmentStream& stream);
  size_t added() const { return next_; }
  JoinOutcome finish(const std::vector<SegmentStream>& streams, bool whole);

 private:
  bool dropCbrInfoRoom(vek::SharedFile& out);
  bool readClosing(vek::SharedFile& out, const std::string& path);
  bool firstInfoOf(const SegmentStream& stream);
  bool segment(vek::SharedFile& out, size_t index, const SegmentStream& stream);
  void takeFrame(vek::SharedFile& out, size_t index, uint64_t number, std::span<const uint8_t> frame,
                 const FrameHeader& header, std::map<uint64_t, Frame>& previous, bool& ok);
  void compareSeam(const std::map<uint64_t, Frame>& previous, uint64_t number, std::span<const uint8_t> frame);
  void keepForSeam(size_t index, uint64_t number, std::span<const uint8_t> frame);
  // Frames go out in blocks of kWriteBlock bytes, not one write each.
  bool append(vek::SharedFile& out, std::span<const uint8_t> frame);
  bool flush(vek::SharedFile& out);
  bool fail(const std::string& what, const std::string& path);
  bool finishVbr(vek::SharedFile& out);
  bool reserveCbrInfo();
  bool finishCbr(vek::SharedFile& out);
  std::optional<int> cbrPadding(uint64_t frames) const;
  void checkPadding(uint64_t number, const FrameHeader& header);

  const std::vector<Segment>& plan_;
  const StreamShape& shape_;
  bool vbr_;
  std::optional<uint64_t> cbrInfoSamples_;
  std::vector<uint8_t> firstAudioHeader_;  // CBR with an Info frame: the header it is made from
  size_t cbrInfoRoom_ = 0;
  vek::SharedFile* out_ = nullptr;
  std::string outputPath_;
  bool ok_ = false;
  size_t next_ = 0;  // the next segment to add
  bool previousComplete_ = true;
  JoinOutcome outcome_;
  StreamTally tally_;
  Frame infoTemplate_;  // a whole info frame of libmp3lame's for this job, when one was written
  Frame closingInfo_;
  std::vector<Frame> closing_;  // the closing segment's audio frames
  bool closingShape_ = true;
  int padding_ = 0;
  int64_t writeAt_ = 0;
  std::vector<uint8_t> pending_;
  std::map<uint64_t, Frame> seam_;  // the previous segment's frames around the next seam
  // CBR: segment 0's padding bits over one padding period, which every later
  // frame of the stream repeats.
  std::vector<bool> paddingBits_;
};

void Joiner::checkPadding(uint64_t number, const FrameHeader& header) {
  if (vbr_) return;
  if (number < shape_.paddingPeriod && paddingBits_.size() == number) {
    paddingBits_.push_back(header.padding);
    return;
  }
  if (paddingBits_.size() != shape_.paddingPeriod) return;
  if (paddingBits_[number % shape_.paddingPeriod] != header.padding) outcome_.seamsAgree = false;
}

bool Joiner::fail(const std::string& what, const std::string& path) {
  outcome_.error = what + " " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
  return false;
}

void Joiner::keepForSeam(size_t index, uint64_t number, std::span<const uint8_t> frame) {
  if (index + 1 >= plan_.size()) return;
  const uint64_t seam = plan_[index + 1].shareBegin;
  if (number + kSeamCheckFrames >= seam && number + 1 < seam + kTailFrames) {
    seam_[number] = Frame(frame.begin(), frame.end());
  }
}

void Joiner::compareSeam(const std::map<uint64_t, Frame>& previous, uint64_t number, std::span<const uint8_t> frame) {
  auto it = previous.find(number);
  if (it == previous.end()) return;
  if (!std::equal(frame.begin(), frame.end(), it->second.begin(), it->second.end())) {
    outcome_.seamsAgree = false;
  }
}

bool Joiner::append(vek::SharedFile& out, std::span<const uint8_t> frame) {
  pending_.insert(pending_.end(), frame.begin(), frame.end());
  tally_.add(frame, parseFrameHeader(frame)->bitrateKbps);
  return pending_.size() < kWriteBlock || flush(out);
}

bool Joiner::flush(vek::SharedFile& out) {
  if (pending_.empty()) return true;
  if (!out.seek(writeAt_) || !out.writeAll(pending_.data(), pending_.size())) return false;
  writeAt_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

// The output file holds the closing segment's stream, and the join writes
// over it from its start: its frames are read first. The closing segment is
// short (a second or so of audio).
bool Joiner::readClosing(vek::SharedFile& out, const std::string& path) {
  const Segment& s = plan_.back();
  SegmentWalk walk(out, s.firstFrame);
  uint64_t number = 0;
  bool sawFrame = false;
  while (auto frame = walk.next(number)) {
    if (!sawFrame && !hasShape(walk.header(), shape_, vbr_)) closingShape_ = false;
    sawFrame = true;
    closing_.emplace_back(frame->begin(), frame->end());
  }
  if (walk.failed()) return fail("cannot read the MP3 frames of", path);
  closingInfo_ = walk.info();
  if (!infoTagName(closingInfo_).empty()) infoTemplate_ = closingInfo_;
  if (auto gap = readDelayPadding(closingInfo_)) padding_ = gap->padding;
  return true;
}

// Without the closing segment's info frame (its encode was cancelled before
// it wrote one), segment 0's serves, when its encode wrote one.
bool Joiner::firstInfoOf(const SegmentStream& stream) {
  if (!infoTemplate_.empty()) return true;
  // (At the start of a join segment 0 may not have begun to write.)
  vek::SharedFile in = vek::SharedFile::open(stream.path, vek::SharedFile::Mode::Read);
  if (!in.isOpen()) return true;
  FrameReader reader([&in](void* buffer, std::size_t n) { return in.read(buffer, n); });
  auto frame = reader.next();
  if (frame && !infoTagName(*frame).empty()) infoTemplate_.assign(frame->begin(), frame->end());
  return true;
}

void Joiner::takeFrame(vek::SharedFile& out, size_t index, uint64_t number, std::span<const uint8_t> frame,
                       const FrameHeader& header, std::map<uint64_t, Frame>& previous, bool& ok) {
  const Segment& s = plan_[index];
  compareSeam(previous, number, frame);
  keepForSeam(index, number, frame);
  if (number < s.shareBegin || (!s.last && number >= s.shareEnd)) return;
  checkPadding(number, header);
  if (firstAudioHeader_.empty()) firstAudioHeader_.assign(frame.begin(), frame.begin() + 4);
  if (!append(out, frame)) ok = fail("cannot write", "the MP3 file");
}

bool Joiner::segment(vek::SharedFile& out, size_t index, const SegmentStream& stream) {
  const Segment& s = plan_[index];
  std::map<uint64_t, Frame> previous;
  previous.swap(seam_);
  bool ok = true;
  if (s.last) {
    uint64_t number = s.firstFrame;
    if (!closingShape_) outcome_.shapeAgrees = false;
    for (const Frame& frame : closing_) {
      takeFrame(out, index, number++, frame, *parseFrameHeader(frame), previous, ok);
      if (!ok) return false;
    }
    return flush(out) || fail("cannot write", "the MP3 file");
  }
  vek::SharedFile in = vek::SharedFile::open(stream.path, vek::SharedFile::Mode::Read);
  // A segment cancelled before its encode made its file has no frames done:
  // the stream ends in front of it, and is cut there like any other.
  if (!in.isOpen() && !stream.complete && errno == ENOENT) return true;
  if (!in.isOpen()) return fail("cannot open", stream.path);
  SegmentWalk walk(in, s.firstFrame);
  uint64_t number = 0;
  bool sawFrame = false;
  // Past the frames the seam check keeps, nothing more is read: an encode
  // stopped there may have left half a frame after them.
  const uint64_t lastUsed = s.firstFrame + s.framesNeeded();
  while (auto frame = walk.next(number)) {
    if (!sawFrame && !hasShape(walk.header(), shape_, vbr_)) outcome_.shapeAgrees = false;
    sawFrame = true;
    takeFrame(out, index, number, *frame, walk.header(), previous, ok);
    if (!ok) return false;
    if (number + 1 >= lastUsed) break;
  }
  if (!flush(out)) return fail("cannot write", "the MP3 file");
  if (walk.failed()) return fail("cannot read the MP3 frames of", stream.path);
  return true;
}

std::optional<int> Joiner::cbrPadding(uint64_t frames) const {
  const int64_t padding =
      static_cast<int64_t>(frames) * shape_.frameSamples - kEncoderDelay - static_cast<int64_t>(*cbrInfoSamples_);
  if (padding < 0 || padding > 0xFFF) return std::nullopt;
  return static_cast<int>(padding);
}

// The Info frame a CBR output gets afterwards (info_frame_file.h) is built
// here, from the same frames, into room kept in front: the stream is not
// read and moved once more. Its size does not depend on the frames.
bool Joiner::reserveCbrInfo() {
  if (vbr_ || !cbrInfoSamples_ || closing_.empty()) return true;
  uint64_t frames = closing_.size() - (plan_.back().shareBegin - plan_.back().firstFrame);
  for (size_t i = 0; i + 1 < plan_.size(); ++i) frames += plan_[i].shareEnd - plan_[i].shareBegin;
  if (!cbrPadding(frames)) return true;  // then none is added, as for one job
  // Every frame of the stream has the same shape, so the closing segment's
  // first frame gives the size; the frame itself is made at the end from
  // the stream's first audio frame (segment 0 may not have begun to write
  // yet).
  auto room = buildInfoFrame(std::span<const uint8_t>(closing_.front().data(), 4), StreamTally(), {kEncoderDelay, 0});
  if (!room) return true;
  cbrInfoRoom_ = room->size();
  writeAt_ = static_cast<int64_t>(cbrInfoRoom_);
  return true;
}

bool Joiner::finishCbr(vek::SharedFile& out) {
  if (cbrInfoRoom_ == 0) return true;
  auto padding = cbrPadding(tally_.frames());
  auto frame = padding ? buildInfoFrame(firstAudioHeader_, tally_, {kEncoderDelay, *padding}) : std::nullopt;
  if (firstAudioHeader_.empty() || !frame || frame->size() != cbrInfoRoom_) {
    errno = 0;
    return fail("cannot build the Info frame of", "the MP3 file");
  }
  return out.seek(0) && out.writeAll(frame->data(), frame->size());
}

bool Joiner::finishVbr(vek::SharedFile& out) {
  auto frame = rebuildInfoFrame(infoTemplate_, tally_, padding_);
  if (!frame) return true;
  return out.seek(0) && out.writeAll(frame->data(), frame->size());
}

bool Joiner::begin(vek::SharedFile& out, const std::vector<SegmentStream>& streams) {
  errno = 0;
  out_ = &out;
  outputPath_ = streams.back().path;
  if (!out.isOpen()) return ok_ = fail("cannot open", outputPath_);
  ok_ = readClosing(out, outputPath_) && (!vbr_ || firstInfoOf(streams[0])) && reserveCbrInfo();
  // The info frame goes first; its room is kept while the shares are written.
  if (vbr_) writeAt_ = static_cast<int64_t>(infoTemplate_.size());
  return ok_;
}

void Joiner::add(size_t index, const SegmentStream& stream) {
  // After the first incomplete segment the stream has a gap: it ends there.
  if (!ok_ || index != next_ || !previousComplete_) return;
  ok_ = segment(*out_, index, stream);
  previousComplete_ = stream.complete;
  ++next_;
}

// A stream that is not whole (cancelled) gets no CBR Info frame, as one
// job's does not: the frames move back into the room kept for it.
bool Joiner::dropCbrInfoRoom(vek::SharedFile& out) {
  if (cbrInfoRoom_ == 0) return true;
  const auto room = static_cast<int64_t>(cbrInfoRoom_);
  std::vector<uint8_t> block(kWriteBlock);
  for (int64_t at = room; at < writeAt_;) {
    const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), writeAt_ - at));
    if (!out.seek(at) || out.read(block.data(), n) != static_cast<int64_t>(n)) return false;
    if (!out.seek(at - room) || !out.writeAll(block.data(), n)) return false;
    at += static_cast<int64_t>(n);
  }
  writeAt_ -= room;
  cbrInfoRoom_ = 0;
  firstAudioHeader_.clear();
  return true;
}

JoinOutcome Joiner::finish(const std::vector<SegmentStream>& streams, bool whole) {
  for (size_t i = next_; ok_ && i < streams.size(); ++i) add(i, streams[i]);
  bool ok = ok_;
  vek::SharedFile& out = *out_;
  if (ok && !whole && !dropCbrInfoRoom(out)) ok = fail("cannot write", outputPath_);
  if (ok && !out.truncate(writeAt_)) ok = fail("cannot cut", outputPath_);
  if (ok && vbr_ && !finishVbr(out)) ok = fail("cannot write", outputPath_);
  if (ok && !vbr_ && !finishCbr(out)) ok = outcome_.error.empty() ? fail("cannot write", outputPath_) : false;
  if (ok && !out.close()) fail("cannot write", outputPath_);
  outcome_.frames = tally_.frames();
  return outcome_;
}

StreamJoin::StreamJoin(const std::vector<Segment>& plan, const StreamShape& shape, bool vbr,
                       std::optional<uint64_t> cbrInfoSamples)
    : joiner_(std::make_unique<Joiner>(plan, shape, vbr, cbrInfoSamples)) {}

StreamJoin::~StreamJoin() = default;

bool StreamJoin::begin(vek::SharedFile& output, const std::vector<SegmentStream>& streams) {
  return joiner_->begin(output, streams);
}

void StreamJoin::add(size_t index, const SegmentStream& stream) { joiner_->add(index, stream); }

size_t StreamJoin::added() const { return joiner_->added(); }

JoinOutcome StreamJoin::finish(const std::vector<SegmentStream>& streams, bool whole) {
  return joiner_->finish(streams, whole);
}

std::optional<bool> streamHasShape(const std::string& path, const StreamShape& shape, bool vbr) {
  vek::SharedFile file = vek::SharedFile::open(path, vek::SharedFile::Mode::Read);
  if (!file.isOpen()) return std::nullopt;
  FrameReader reader([&file](void* buffer, std::size_t n) { return file.read(buffer, n); });
  auto frame = reader.next();
  // The info frame's header has the stream's rate and version, but a bit
  // rate of its own; the audio frame after it tells that.
  if (frame && !vbr && !infoTagName(*frame).empty()) frame = reader.next();
  if (!frame) return std::nullopt;
  return hasShape(reader.header(), shape, vbr);
}

}  // namespace vek::cli
