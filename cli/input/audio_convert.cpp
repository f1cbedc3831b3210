// See audio_convert.h.
#include "cli/input/audio_convert.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cli/input/dither.h"
#include "cli/input/downmix.h"
#include "cli/input/native_wav.h"
#include "cli/input/resample.h"
#include "cli/io/stop_signals.h"

namespace vek::cli {

namespace {

// Turns an open libsndfile source into a 16-bit WAV, by one of three routes that
// convertToEngineWav() picks from the plan. A change of rate goes through convertComputed(), one
// stream from start to end. Everything else is cut into segments that convertSpan() converts,
// shared out over threads by convertSideBySide() or run one after another by convertInSequence(),
// which is also the fallback when a segment comes out short. The routes share the output
// descriptor but not a file position: each write names its own offset. The header is written first
// with a length of zero and again once the frames are counted.
constexpr sf_count_t kBlockFrames = 8192;
// A block's samples at most, so that a file of hundreds of channels reads
// in shorter blocks and a block's buffers stay small on every core.
constexpr sf_count_t kBlockSamples = kBlockFrames * 8;
// Sample data starts here: SampleWriter adds it to each offset, and the fallback to reading in
// sequence cuts the file back to it.
constexpr uint32_t kHeaderBytes = wav::kCanonicalHeaderSize;

// Writes at a given offset with pwrite(), which neither uses nor moves the file position, so
// threads can write to different places through one descriptor. A short write moves data, size and
// offset on together and the loop goes on with the rest.
bool writeAt(int fd, const uint8_t* data, std::size_t size, off_t offset, std::string& error) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Appends 16-bit little-endian samples to the file, keeping count.
class SampleWriter {
 public:
  // `at`: where its samples start, past the header.
  explicit SampleWriter(int fd, uint64_t at = 0) : fd_(fd), at_(at) {}
  // The offset is the header, plus where this writer starts, plus what it has written so far.
  // written_ grows only after the whole block is out, so it never counts a block that failed.
  bool put(const int16_t* samples, std::size_t count, std::string& error) {
    bytes_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) platform::storeU16le(bytes_, 2 * i, static_cast<uint16_t>(samples[i]));
    off_t offset = static_cast<off_t>(kHeaderBytes + at_ + written_);
    if (!writeAt(fd_, bytes_.data(), bytes_.size(), offset, error)) {
      return false;
    }
    written_ += bytes_.size();
    return true;
  }
  uint64_t written() const { return written_; }

 private:
  int fd_;
  uint64_t at_;
  uint64_t written_ = 0;
  std::vector<uint8_t> bytes_;
};

// Subtypes whose samples all fit in 16 bits, so that reading them as shorts loses nothing and
// needs no dither.
bool isExactSubtype(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
}

// libsndfile hands both out as 32-bit integers scaled to the full range, so one quantize() call
// serves 24 and 32 bits alike.
bool isWiderInteger(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32;
}

// One speaker for each channel, in the file's order, since the mix pairs gains with channels by
// position. The file's own channel map is used when it has one; a channel it names otherwise still
// takes its place as Unknown, so that those after it do not shift.
std::vector<Speaker> sourceLayout(SNDFILE* source, const SF_INFO& info) {
  std::vector<int> map(static_cast<std::size_t>(info.channels));
  if (sf_command(source, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
    std::vector<Speaker> layout;
    for (int m : map) {
      switch (m) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: layout.push_back(Speaker::Left); break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: layout.push_back(Speaker::Right); break;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_MONO: layout.push_back(Speaker::Center); break;
        case SF_CHANNEL_MAP_LFE: layout.push_back(Speaker::Lfe); break;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT: layout.push_back(Speaker::LeftSurround); break;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT: layout.push_back(Speaker::RightSurround); break;
        case SF_CHANNEL_MAP_REAR_CENTER: layout.push_back(Speaker::BackCenter); break;
        default: layout.push_back(Speaker::Unknown); break;
      }
    }
    return layout;
  }
  // Vorbis puts the centre second (left, centre, right) where WAV puts it third, so the guess by
  // channel count must know the container.
  bool ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
  return defaultLayout(info.channels, ogg);
}

using Failure = ConversionFailure;
using Kind = ConversionFailure::Kind;

// Tells a failed read from a plain end of file, which libsndfile's read calls both show as no
// frames. The end gives an empty Failure, which tests false, and the callers notice the end by the
// frame count instead.
Failure readError(SNDFILE* source) {
  if (sf_error(source) == SF_ERR_NO_ERROR) return {};
  return {Kind::Read, sf_strerror(source)};
}

const Failure kInterrupted{Kind::Interrupted, "interrupted"};

// For example, 2 channels give 32768, cut to 8192 frames; 16 channels give 4096. The lower bound
// of 1 keeps the block from becoming empty when there are more channels than kBlockSamples.
sf_count_t blockFramesFor(int channels) { return std::clamp<sf_count_t>(kBlockSamples / channels, 1, kBlockFrames); }

// The dither of one segment starts from a seed of its own, so that every
// segment comes out the same whichever thread converts it, and in whatever
// order.
TpdfDither ditherFor(sf_count_t segment) {
  // The multiplier is odd, so no two segment numbers give the same seed. Segment 0 leaves the
  // first constant as it is, and convertComputed() uses that one for its whole stream.
  return TpdfDither(0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(segment) * 0xBF58476D1CE4E5B9ULL));
}

// Converts the segment of `frames` frames that starts at frame `first`,
// reading from the current position of `source` (which stands there), and
// writes it at its place in the output. `done`: the frames there were.
// Everything but resampling works frame by frame, so segments stand alone.
Failure convertSpan(SNDFILE* source, const ConversionPlan& plan, const std::vector<StereoGains>& gains,
                    sf_count_t first, sf_count_t frames, sf_count_t segment, int fd, sf_count_t& done) {
  const auto inChannels = static_cast<std::size_t>(plan.inChannels);
  const auto outChannels = static_cast<std::size_t>(plan.outChannels);
  const sf_count_t blockFrames = blockFramesFor(plan.inChannels);
  std::vector<int16_t> shorts(static_cast<std::size_t>(blockFrames) * inChannels);
  std::vector<int32_t> ints;
  std::vector<float> floats, mixed;
  // Only the buffer that the plan reads into is sized. `shorts` is needed in each case, as the
  // target of the exact read or of the dither; a mix fits too, since it has fewer channels out
  // than in.
  if (plan.integer) ints.resize(shorts.size());
  if (!plan.exact && !plan.integer) floats.resize(shorts.size());
  if (plan.mix()) mixed.resize(static_cast<std::size_t>(blockFrames) * 2);
  TpdfDither dither = ditherFor(segment);
  // Counted in output bytes, not input ones: segment 1 of the default size in stereo starts at
  // 1048576 * 2 * 2 = 4194304 bytes past the header.
  SampleWriter out(fd, static_cast<uint64_t>(first) * outChannels * 2);
  std::string error;
  done = 0;
  while (done < frames) {
    if (stopRequested()) return kInterrupted;
    sf_count_t want = std::min(blockFrames, frames - done);
    sf_count_t got = plan.exact     ? sf_readf_short(source, shorts.data(), want)
                     : plan.integer ? sf_readf_int(source, ints.data(), want)
                                    : sf_readf_float(source, floats.data(), want);
    // At the end of the file this returns success with `done` below `frames`; the callers take
    // that as the sign of a short segment.
    if (got <= 0) return readError(source);
    auto n = static_cast<std::size_t>(got);
    if (plan.integer) {
      for (std::size_t i = 0; i < n * inChannels; ++i) shorts[i] = dither.quantize(ints[i]);
    } else if (!plan.exact) {
      const float* values = floats.data();
      if (plan.mix()) {
        downmix(floats.data(), n, gains, mixed.data());
        values = mixed.data();
      }
      for (std::size_t i = 0; i < n * outChannels; ++i) shorts[i] = dither.quantize(values[i]);
    }
    if (!out.put(shorts.data(), n * outChannels, error)) return {Kind::Write, error};
    done += got;
  }
  return {};
}

// Formats whose seeking lands on the exact frame, for converting segments
// side by side; the others are read in one go.
bool seeksExactly(const SF_INFO& info) {
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
    case SF_FORMAT_AU:
    case SF_FORMAT_FLAC: return info.seekable && info.frames > 0 && info.frames != SF_COUNT_MAX;
    default: return false;
  }
}

// Segment after segment through one handle; the total frames in `total`.
Failure convertInSequence(SNDFILE* source, const ConversionPlan& plan, const std::vector<StereoGains>& gains,
                          sf_count_t segmentFrames, int fd, uint64_t& total) {
  total = 0;
  // The loop ends at the first segment that is not full. A file that ends right on a segment
  // boundary takes one more turn, which reads 0 frames and adds nothing.
  for (sf_count_t segment = 0;; ++segment) {
    sf_count_t done = 0;
    Failure f = convertSpan(source, plan, gains, segment * segmentFrames, segmentFrames, segment, fd, done);
    if (f) return f;
    total += static_cast<uint64_t>(done);
    if (done < segmentFrames) return {};
  }
}

// The segments shared out over threads, each with a handle of its own. False
// (and nothing to go by in `total`) when a segment came out shorter than the
// header promised: then the file is read in sequence instead.
bool convertSideBySide(const std::string& path, const SF_INFO& info, const ConversionPlan& plan,
                       const std::vector<StereoGains>& gains, const ConversionOptions& options, int fd, uint64_t& total,
                       Failure& failure) {
  // Rounded up: 2500000 frames at the default size make 3 segments, the last one of 402848 frames.
  const sf_count_t segments = (info.frames + options.segmentFrames - 1) / options.segmentFrames;
  unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when it cannot tell, so at least one thread is kept; more
  // threads than segments would have nothing to do.
  threads = static_cast<unsigned>(std::clamp<sf_count_t>(threads, 1, segments));
  std::atomic<sf_count_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<Failure> failures(static_cast<std::size_t>(segments));
  std::vector<sf_count_t> done(static_cast<std::size_t>(segments), 0);
  auto work = [&] {
    // libsndfile wants the format field zero when it opens a file for reading. Each thread needs
    // its own handle because a handle has a single read position.
    SF_INFO own{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> source(sf_open(path.c_str(), SFM_READ, &own), sf_close);
    // The counter hands each segment to one thread, in rising order. `stop` is looked at only
    // between segments, so a segment once taken runs until it is done or fails.
    for (sf_count_t s; !stop && (s = next++) < segments;) {
      auto i = static_cast<std::size_t>(s);
      sf_count_t first = s * options.segmentFrames;
      if (!source) {
        failures[i] = {Kind::Read, sf_strerror(nullptr)};
      } else if (sf_seek(source.get(), first, SEEK_SET) != first) {
        failures[i] = {Kind::Read, sf_strerror(source.get())};
      } else {
        sf_count_t frames = std::min(options.segmentFrames, info.frames - first);
        failures[i] = convertSpan(source.get(), plan, gains, first, frames, s, fd, done[i]);
      }
      if (failures[i]) stop = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  total = 0;
  // Walked in order, after all threads have ended. Every segment below a failed one was taken
  // before it and has finished, so the failure is met before any segment that was left untaken
  // because of `stop`, and those are not mistaken for short ones.
  for (sf_count_t s = 0; s < segments; ++s) {
    auto i = static_cast<std::size_t>(s);
    if (failures[i]) {
      failure = failures[i];
      return true;
    }
    sf_count_t expected = std::min(options.segmentFrames, info.frames - s * options.segmentFrames);
    if (done[i] != expected) return false;
    total += static_cast<uint64_t>(done[i]);
  }
  return true;
}

Failure convertComputed(SNDFILE* source, const SF_INFO& info, const ConversionPlan& plan, SampleWriter& out) {
  const sf_count_t blockFrames = blockFramesFor(plan.inChannels);
  std::vector<float> block(static_cast<std::size_t>(blockFrames * plan.inChannels));
  std::vector<float> mixed;
  std::vector<int16_t> samples;
  std::vector<StereoGains> gains;
  if (plan.mix()) gains = bs775Gains(sourceLayout(source, info));
  Resampler resampler(plan.inRate, plan.outRate, static_cast<unsigned>(plan.outChannels));
  if (!resampler.error().empty()) return {Kind::Read, "libsoxr: " + resampler.error()};
  TpdfDither dither = ditherFor(0);
  std::string error;
  const auto outChannels = static_cast<std::size_t>(plan.outChannels);
  // Each chunk of the resampler's output, dithered and written as it comes.
  bool written = true;
  // Passes the write's outcome back to the resampler and also keeps it in `written`, so that the
  // loop below can tell a write that failed from an error of libsoxr.
  auto emit = [&](const float* values, std::size_t frames) {
    samples.resize(frames * outChannels);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = dither.quantize(values[i]);
    return written = out.put(samples.data(), samples.size(), error);
  };
  for (bool end = false; !end;) {
    if (stopRequested()) return kInterrupted;
    sf_count_t got = sf_readf_float(source, block.data(), blockFrames);
    if (got < 0) got = 0;
    // A failed read and the end both arrive here as 0 frames. Only a true end sets `end`, and the
    // loop body still runs once more, with a null input, so that the resampler can give out the
    // frames it holds back.
    if (got == 0) {
      if (Failure why = readError(source)) return why;
      end = true;
    }
    auto frames = static_cast<std::size_t>(got);
    const float* stage = block.data();
    if (plan.mix()) {
      mixed.resize(frames * 2);
      downmix(block.data(), frames, gains, mixed.data());
      stage = mixed.data();
    }
    std::string why = resampler.process(end ? nullptr : stage, frames, emit);
    // Asked before the resampler's own reason, so that a full disk is reported as a write failure
    // and not as an unreadable input.
    if (!written) return {Kind::Write, error};
    if (!why.empty()) return {Kind::Read, "libsoxr: " + why};
  }
  return {};
}

}  // namespace

ConversionPlan planConversion(const SF_INFO& info) {
  ConversionPlan plan;
  plan.inRate = static_cast<uint32_t>(info.samplerate);
  plan.outRate = isAcceptedRate(plan.inRate) ? plan.inRate : acceptedRateFor(plan.inRate);
  plan.inChannels = info.channels;
  // Mono and stereo stay as they are, so mix() is true only from three channels up, and a mono
  // file is not doubled.
  plan.outChannels = info.channels <= 2 ? info.channels : 2;
  // A file that is mixed or resampled is neither exact nor integer, whatever its subtype: its
  // samples are read as floats and dithered after the computing.
  plan.exact = isExactSubtype(info.format) && !plan.resample() && !plan.mix();
  plan.integer = isWiderInteger(info.format) && !plan.resample() && !plan.mix();
  return plan;
}

std::optional<uint64_t> convertedBytes(const SF_INFO& info) {
  // A rate of zero or less is turned away before the division by the input rate below.
  if (info.frames < 0 || info.frames == SF_COUNT_MAX || info.samplerate <= 0) return std::nullopt;
  ConversionPlan plan = planConversion(info);
  // With the rate unchanged, 1000 stereo frames give 1000 * 2 * 2 = 4000 bytes and the header.
  // Done in long double because the product of frames and rate could overflow 64 bits; a result
  // too large for the return type is capped, as converting it would be undefined.
  long double frames = std::ceil(static_cast<long double>(info.frames) * plan.outRate / plan.inRate);
  long double bytes = kHeaderBytes + frames * plan.outChannels * 2;
  if (bytes >= static_cast<long double>(UINT64_MAX)) return UINT64_MAX;
  return static_cast<uint64_t>(bytes);
}

ConversionFailure convertToEngineWav(const std::string& path, SNDFILE* source, const SF_INFO& info, int fd,
                                     const ConversionOptions& options) {
  ConversionPlan plan = planConversion(info);
  const auto channels = static_cast<uint16_t>(plan.outChannels);
  std::vector<uint8_t> header = wav::canonicalHeader(plan.outRate, channels, 0);
  std::string error;
  if (!writeAt(fd, header.data(), header.size(), 0, error)) return {Kind::Write, error};
  std::vector<StereoGains> gains;
  if (plan.mix()) gains = bs775Gains(sourceLayout(source, info));
  uint64_t frames = 0;
  Failure f;
  if (plan.resample()) {
    SampleWriter out(fd);
    f = convertComputed(source, info, plan, out);
    frames = out.written() / (2 * static_cast<uint64_t>(plan.outChannels));
  } else if (!seeksExactly(info) || info.frames <= options.segmentFrames || options.threads == 1 ||
             !convertSideBySide(path, info, plan, gains, options, fd, frames, f)) {
    // Drops what the threads wrote before a segment came out short, so that no stale samples
    // remain past the new end. `source` has not been read up to here, as the threads used handles
    // of their own, so the pass in sequence still begins at the first frame.
    if (ftruncate(fd, kHeaderBytes) != 0) return {Kind::Write, std::strerror(errno)};
    f = convertInSequence(source, plan, gains, options.segmentFrames, fd, frames);
  }
  if (f) return f;
  // The length comes from the frames really converted, not from those the source's header
  // promised.
  header = wav::canonicalHeader(plan.outRate, channels, frames * 2 * uint64_t{channels});
  if (!writeAt(fd, header.data(), header.size(), 0, error)) return {Kind::Write, error};
  return {};
}

}  // namespace vek::cli
