// See audio_convert.h.
#include "cli/audio_convert.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/dither.h"
#include "cli/downmix.h"
#include "cli/native_wav.h"
#include "cli/private_temp.h"
#include "cli/resample.h"

namespace vek::cli {

namespace {

// A frame is one sample for each channel. The block also sets how often an interrupt is noticed:
// at 44100 Hz, once for about 0.19 s of sound.
constexpr sf_count_t kBlockFrames = 8192;
// 12 bytes of RIFF and WAVE, 24 of the "fmt " chunk with its own header, and 8 of the "data"
// header. The samples start right behind them.
constexpr uint32_t kHeaderBytes = 44;

// Shifts put the low byte first whatever the byte order of the machine, as WAV needs.
void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The canonical header: RIFF, a 16-byte "fmt " chunk first, then "data".
// Sizes beyond 4 GiB are capped; the engine reads to the end of the file.
void wavHeader(uint8_t* h, uint32_t rate, int channels, uint64_t dataBytes) {
  // The cap leaves room for the 36 added below: the largest data size is 4294967259, and with 36
  // it gives 4294967295, the most that 32 bits hold. Without it the RIFF size would wrap round to
  // a small number.
  uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes);
  // Bytes in one frame at 16 bits a sample: 2 for mono, 4 for stereo.
  auto block = static_cast<uint16_t>(channels * 2);
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so an empty file has 44 - 8 = 36.
  putU32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putU32(h + 16, 16);
  putU16(h + 20, 1);  // PCM
  putU16(h + 22, static_cast<uint16_t>(channels));
  putU32(h + 24, rate);
  // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
  putU32(h + 28, rate * block);
  putU16(h + 32, block);
  putU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putU32(h + 40, data);
}

// Loops because pwrite may take only part of the data. It writes at a given offset and leaves the
// descriptor's position alone, which lets the header be rewritten after the samples. False means
// `error` is set and part of the data may be in the file.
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
  // The descriptor is borrowed: the writer neither closes it nor moves its position.
  explicit SampleWriter(int fd) : fd_(fd) {}
  bool put(const int16_t* samples, std::size_t count, std::string& error) {
    bytes_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) putU16(bytes_.data() + 2 * i, static_cast<uint16_t>(samples[i]));
    // The offset comes from the bytes counted so far, so the blocks follow each other without a
    // gap behind the header.
    if (!writeAt(fd_, bytes_.data(), bytes_.size(), static_cast<off_t>(kHeaderBytes + written_), error)) {
      return false;
    }
    // Counted only once the whole block is in the file, since the final header takes its size from
    // here.
    written_ += bytes_.size();
    return true;
  }
  uint64_t written() const { return written_; }

 private:
  int fd_;
  uint64_t written_ = 0;
  std::vector<uint8_t> bytes_;
};

// 8-bit and 16-bit PCM fit into 16 bits without rounding, so they need no dither. Other subtypes
// go through float.
bool isExactSubtype(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
}

// The speaker of each channel in file order. The file's own channel map wins; without one the
// layout is assumed from the channel count, and Ogg is told apart because Vorbis orders its
// channels differently.
std::vector<Speaker> sourceLayout(SNDFILE* source, const SF_INFO& info) {
  std::vector<int> map(static_cast<std::size_t>(info.channels));
  if (sf_command(source, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                 static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
    std::vector<Speaker> layout;
    for (int m : map) {
      switch (m) {
        case SF_CHANNEL_MAP_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
          layout.push_back(Speaker::Left); break;
        case SF_CHANNEL_MAP_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
          layout.push_back(Speaker::Right); break;
        case SF_CHANNEL_MAP_CENTER: case SF_CHANNEL_MAP_FRONT_CENTER: case SF_CHANNEL_MAP_MONO:
          layout.push_back(Speaker::Center); break;
        case SF_CHANNEL_MAP_LFE: layout.push_back(Speaker::Lfe); break;
        case SF_CHANNEL_MAP_REAR_LEFT: case SF_CHANNEL_MAP_SIDE_LEFT:
          layout.push_back(Speaker::LeftSurround); break;
        case SF_CHANNEL_MAP_REAR_RIGHT: case SF_CHANNEL_MAP_SIDE_RIGHT:
          layout.push_back(Speaker::RightSurround); break;
        case SF_CHANNEL_MAP_REAR_CENTER: layout.push_back(Speaker::BackCenter); break;
        // An unlisted position still gets an entry. Dropping it would shift the channels after it
        // onto the wrong speakers.
        default: layout.push_back(Speaker::Unknown); break;
      }
    }
    return layout;
  }
  bool ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
  return defaultLayout(info.channels, ogg);
}

using Failure = ConversionFailure;
using Kind = ConversionFailure::Kind;

// Called when a read gave no frames, which means either the end or an error. An empty Failure
// stands for the plain end.
Failure readError(SNDFILE* source) {
  if (sf_error(source) == SF_ERR_NO_ERROR) return {};
  return {Kind::Read, sf_strerror(source)};
}

const Failure kInterrupted{Kind::Interrupted, "interrupted"};

// The path without arithmetic: libsndfile hands over 16-bit samples and they go straight to the
// writer. The loop ends only by a return, the normal one through readError at the end of the
// source.
Failure copyExact(SNDFILE* source, const ConversionPlan& plan, SampleWriter& out) {
  std::vector<int16_t> block(static_cast<std::size_t>(kBlockFrames * plan.inChannels));
  std::string error;
  for (;;) {
    if (InterruptWatch::raised()) return kInterrupted;
    sf_count_t got = sf_readf_short(source, block.data(), kBlockFrames);
    if (got <= 0) return readError(source);
    if (!out.put(block.data(), static_cast<std::size_t>(got * plan.inChannels), error)) {
      return {Kind::Write, error};
    }
  }
}

// Each block goes from float through the downmix and the resampler, where the plan asks for them,
// then is quantized with dither and written. `stage` points at the buffer that holds the latest
// result, so a step left out costs no copy.
Failure convertComputed(SNDFILE* source, const SF_INFO& info, const ConversionPlan& plan,
                            SampleWriter& out) {
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames * plan.inChannels));
  std::vector<float> mixed, resampled;
  std::vector<int16_t> samples;
  std::vector<StereoGains> gains;
  // The gains depend only on the layout, so they are worked out once, before the first block.
  if (plan.mix()) gains = bs775Gains(sourceLayout(source, info));
  std::unique_ptr<Resampler> resampler;
  if (plan.resample()) {
    resampler = std::make_unique<Resampler>(plan.inRate, plan.outRate, plan.outChannels);
    if (!resampler->error().empty()) return {Kind::Read, "libsoxr: " + resampler->error()};
  }
  TpdfDither dither;
  std::string error;
  auto emit = [&](const std::vector<float>& values) {
    samples.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) samples[i] = dither.quantize(values[i]);
    return out.put(samples.data(), samples.size(), error);
  };
  for (bool end = false; !end;) {
    if (InterruptWatch::raised()) return kInterrupted;
    sf_count_t got = sf_readf_float(source, block.data(), kBlockFrames);
    if (got < 0) got = 0;
    if (got == 0) {
      if (Failure why = readError(source)) return why;
      // The loop still finishes this pass with no input, because the resampler holds back samples
      // that it gives up only at the end. A source of 10000 frames is read as 8192, 1808 and 0,
      // and the third pass writes that tail.
      end = true;
    }
    auto frames = static_cast<std::size_t>(got);
    const std::vector<float>* stage = &block;
    if (plan.mix()) {
      mixed.resize(frames * 2);
      downmix(block.data(), frames, gains, mixed.data());
      stage = &mixed;
    } else {
      // Cut to what was read, because emit writes the whole vector. After a read of 1808 stereo
      // frames only 3616 values are new; the rest would repeat the block before.
      block.resize(frames * static_cast<std::size_t>(plan.inChannels));
    }
    if (resampler) {
      // A null input tells the resampler that the source has ended and that it should hand out
      // what it still holds.
      std::string why = resampler->process(end ? nullptr : stage->data(), frames, resampled);
      if (!why.empty()) return {Kind::Read, "libsoxr: " + why};
      stage = &resampled;
    }
    if (!emit(*stage)) return {Kind::Write, error};
    // Back to full size, since the next read may fill kBlockFrames frames and the cut above may
    // have shortened the buffer.
    block.resize(static_cast<std::size_t>(kBlockFrames * plan.inChannels));
  }
  return {};
}

}  // namespace

// Mono and stereo keep their channels and anything wider becomes stereo. `exact` is set last
// because it depends on the rates and channels chosen above it.
ConversionPlan planConversion(const SF_INFO& info) {
  ConversionPlan plan;
  plan.inRate = static_cast<uint32_t>(info.samplerate);
  plan.outRate = isAcceptedRate(plan.inRate) ? plan.inRate : acceptedRateFor(plan.inRate);
  plan.inChannels = info.channels;
  plan.outChannels = info.channels <= 2 ? info.channels : 2;
  plan.exact = isExactSubtype(info.format) && !plan.resample() && !plan.mix();
  return plan;
}

// Writes a header, the samples, and then the header again with the real size, which is known only
// at the end. `fd` must be seekable and should be an empty file: nothing here truncates it, so
// longer old contents would remain behind the samples. It stays open on success and on failure.
ConversionFailure convertToEngineWav(SNDFILE* source, const SF_INFO& info, int fd) {
  using Kind = ConversionFailure::Kind;
  ConversionPlan plan = planConversion(info);
  uint8_t header[kHeaderBytes];
  // A size of 0 holds the place of the header. After a failure or an interrupt the file keeps it,
  // so the result is usable only when no failure is returned.
  wavHeader(header, plan.outRate, plan.outChannels, 0);
  std::string error;
  if (!writeAt(fd, header, sizeof header, 0, error)) return {Kind::Write, error};
  SampleWriter out(fd);
  Failure f = plan.exact ? copyExact(source, plan, out) : convertComputed(source, info, plan, out);
  if (f.kind != Kind::None) return f;
  wavHeader(header, plan.outRate, plan.outChannels, out.written());
  if (!writeAt(fd, header, sizeof header, 0, error)) return {Kind::Write, error};
  return {};
}

}  // namespace vek::cli
