// The encoder library: the six be* entry points of encoder_api.h on
// libmp3lame.
//
// How the record's fields reach libmp3lame:
// - kind, version and size must be the LAME-header layout (kBeConfigLame,
//   version 1, 331 bytes); anything else is refused with kBeErrInvalidFormat.
// - inputRate is the input rate; outputRate 0 lets libmp3lame choose the
//   output rate from the input rate and the bit rate.
// - mpegVersion and psyModel are not taken: libmp3lame has no such setting.
//   The output rate decides MPEG-1, 2 or 2.5, and a bit rate too high for the
//   chosen version is lowered by libmp3lame to the nearest valid one.
// - channelMode 0, 1, 2 are stereo, joint stereo and dual channel from two
//   input channels; 3 is mono from one input channel; 4 is mono from two
//   input channels, which libmp3lame averages. Other modes are refused.
// - Constant bit rate takes bitrate. With enableVbr, vbrMethod picks the VBR
//   kind (none/default/new/mtrh: libmp3lame's default VBR; old: the older VBR
//   kind; abr: average bit rate from abrBitrate in bit/s), vbrQuality the VBR
//   quality, bitrate the minimum and maxBitrate the maximum (0 keeps
//   libmp3lame's maximum); libmp3lame fits out-of-range values to its limits.
// - preset: none and normal keep libmp3lame's default quality (3), low sets
//   quality 9, high sets quality 2; other presets are refused. A qualityWord
//   whose high byte is the complement of its low byte sets the low byte as the
//   quality instead.
// - emphasis, privateBit, crc, copyright, original, noBitReservoir and
//   strictIso map to libmp3lame's settings of the same meaning.
// - writeVbrHeader decides whether libmp3lame writes the placeholder info
//   frame at the start of the stream (libmp3lame's default would write it
//   always), which beWriteInfoTag later fills in.
// - libmp3lame writes no ID3 tag here (tags are the engine's business), and its
//   ReplayGain analysis stays off, as it is by default in the library.
// Any setting libmp3lame refuses, and a failing lame_init_params, refuse the
// stream with kBeErrInvalidFormatParameters.
//
// Streams: a handle is the address of a stream object that this library
// registered; calls with any other handle answer kBeErrInvalidHandle, so a
// stale or foreign handle never reaches libmp3lame. Streams of different
// handles may be used from different threads at the same time; one stream is
// used by one thread at a time.
//
// Chunks: beEncodeChunk takes at most the reported number of sample words
// (the MP3 buffer size reported is sized for that many), and refuses more
// with kBeErrBufferTooSmall. With two input channels an odd last word, which
// has no partner, is not encoded.
#include <lame/lame.h>

#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "encoder/encoder_api.h"
#include "platform/file.h"

using namespace vek::encoder;

namespace {

struct Stream {
  lame_t lame = nullptr;
  int inputChannels = 2;
  uint32_t chunkWords = 0;
  uint32_t bufferSize = 0;
  bool writeVbrHeader = false;
  bool flushed = false;
};

std::mutex& streamsMutex() {
  static std::mutex m;
  return m;
}

std::unordered_set<Stream*>& streams() {
  static std::unordered_set<Stream*> live;
  return live;
}

Stream* findStream(BeStream handle) {
  auto* stream = reinterpret_cast<Stream*>(handle);
  std::lock_guard lock(streamsMutex());
  return streams().count(stream) != 0 ? stream : nullptr;
}

// Unregisters and frees a stream; false when it was not registered.
bool releaseStream(BeStream handle) {
  auto* stream = reinterpret_cast<Stream*>(handle);
  {
    std::lock_guard lock(streamsMutex());
    if (streams().erase(stream) == 0) return false;
  }
  lame_close(stream->lame);
  delete stream;
  return true;
}

// Each step applies one group of the record's fields to a fresh libmp3lame
// state and answers false when libmp3lame refuses a setting or the record
// holds a value that has no meaning.
class Settings {
 public:
  explicit Settings(lame_t lame) : lame_(lame) {}
  void take(int setterResult) { ok_ = ok_ && setterResult == 0; }
  void refuse() { ok_ = false; }
  bool ok() const { return ok_; }
  lame_t lame() const { return lame_; }

 private:
  lame_t lame_;
  bool ok_ = true;
};

void applyChannels(Settings& s, const BeConfig& config, int& inputChannels) {
  switch (config.channelMode) {
    case kBeModeStereo: s.take(lame_set_mode(s.lame(), STEREO)); break;
    case kBeModeJointStereo: s.take(lame_set_mode(s.lame(), JOINT_STEREO)); break;
    case kBeModeDualChannel: s.take(lame_set_mode(s.lame(), DUAL_CHANNEL)); break;
    case kBeModeMono:
    case kBeModeMonoFromStereo: s.take(lame_set_mode(s.lame(), MONO)); break;
    default: s.refuse(); return;
  }
  inputChannels = config.channelMode == kBeModeMono ? 1 : 2;
  s.take(lame_set_num_channels(s.lame(), inputChannels));
  s.take(lame_set_in_samplerate(s.lame(), static_cast<int>(config.inputRate)));
  s.take(lame_set_out_samplerate(s.lame(), static_cast<int>(config.outputRate)));
}

// The preset picks the quality; a quality word whose high byte is the
// complement of its low byte overrides it.
void applyQuality(Settings& s, const BeConfig& config) {
  switch (config.preset) {
    case kBePresetNone:
    case kBePresetNormal: break;  // libmp3lame's default quality
    case kBePresetLow: s.take(lame_set_quality(s.lame(), 9)); break;
    case kBePresetHigh: s.take(lame_set_quality(s.lame(), 2)); break;
    default: s.refuse(); return;
  }
  const uint16_t word = config.qualityWord;
  if ((word & 0xFF) == ((~word >> 8) & 0xFF)) s.take(lame_set_quality(s.lame(), word & 0xFF));
}

void applyVbrMethod(Settings& s, const BeConfig& config) {
  switch (config.vbrMethod) {
    case kBeVbrMethodNone:
    case kBeVbrMethodDefault:
    case kBeVbrMethodNew:
    case kBeVbrMethodMtrh: s.take(lame_set_VBR(s.lame(), vbr_default)); break;
    case kBeVbrMethodOld: s.take(lame_set_VBR(s.lame(), vbr_rh)); break;
    case kBeVbrMethodAbr:
      s.take(lame_set_VBR(s.lame(), vbr_abr));
      s.take(lame_set_VBR_mean_bitrate_kbps(s.lame(), static_cast<int>((config.abrBitrate + 500) / 1000)));
      break;
    default: s.refuse(); break;
  }
}

void applyBitrate(Settings& s, const BeConfig& config) {
  if (config.enableVbr == 0) {
    s.take(lame_set_VBR(s.lame(), vbr_off));
    s.take(lame_set_brate(s.lame(), static_cast<int>(config.bitrate)));
    return;
  }
  applyVbrMethod(s, config);
  s.take(lame_set_VBR_q(s.lame(), config.vbrQuality));
  s.take(lame_set_VBR_min_bitrate_kbps(s.lame(), static_cast<int>(config.bitrate)));
  if (config.maxBitrate != 0) s.take(lame_set_VBR_max_bitrate_kbps(s.lame(), static_cast<int>(config.maxBitrate)));
}

void applyStreamFlags(Settings& s, const BeConfig& config) {
  s.take(lame_set_emphasis(s.lame(), static_cast<int>(config.emphasis)));
  s.take(lame_set_extension(s.lame(), config.privateBit != 0));
  s.take(lame_set_error_protection(s.lame(), config.crc != 0));
  s.take(lame_set_copyright(s.lame(), config.copyright != 0));
  s.take(lame_set_original(s.lame(), config.original != 0));
  s.take(lame_set_disable_reservoir(s.lame(), config.noBitReservoir != 0));
  s.take(lame_set_strict_ISO(s.lame(), config.strictIso != 0));
  s.take(lame_set_bWriteVbrTag(s.lame(), config.writeVbrHeader != 0));
  lame_set_write_id3tag_automatic(s.lame(), 0);
}

// Applies the record to a fresh libmp3lame state; false when a field is
// refused.
bool configure(lame_t lame, const BeConfig& config, int& inputChannels) {
  Settings settings(lame);
  applyChannels(settings, config, inputChannels);
  if (!settings.ok()) return false;
  applyQuality(settings, config);
  if (!settings.ok()) return false;
  applyBitrate(settings, config);
  if (!settings.ok()) return false;
  applyStreamFlags(settings, config);
  return settings.ok() && lame_init_params(lame) == 0;
}

// Puts the tag frame over the placeholder, the first frame of the file; refuses
// to overwrite anything that does not start with a frame of that size.
BeErr overwritePlaceholder(const char* mp3Path, const unsigned char* frame, size_t size) {
  if (mp3Path == nullptr) return kBeErrFileFailed;
  auto file = vek::platform::File::open(mp3Path, vek::platform::File::Mode::ReadWriteExisting);
  unsigned char head[2] = {};
  if (!file.isOpen() || file.size() < static_cast<int64_t>(size) || file.read(head, 2) != 2 || head[0] != 0xFF ||
      (head[1] & 0xE0) != 0xE0 || !file.seek(0) || !file.writeAll(frame, size) || !file.close()) {
    return kBeErrFileFailed;
  }
  return kBeOk;
}

}  // namespace

// The entry points are the only symbols this library exports.
#define VEK_ENTRY_POINT __attribute__((visibility("default")))

extern "C" {

VEK_ENTRY_POINT BeErr beInitStream(BeConfig* config, uint32_t* samplesPerChunk, uint32_t* mp3BufferSize,
                                   BeStream* stream) {
  if (config == nullptr || samplesPerChunk == nullptr || mp3BufferSize == nullptr || stream == nullptr) {
    return kBeErrInvalidFormatParameters;
  }
  if (config->kind != kBeConfigLame || config->version != kBeConfigVersion || config->size != sizeof(BeConfig)) {
    return kBeErrInvalidFormat;
  }
  auto* s = new (std::nothrow) Stream;
  if (s == nullptr) return kBeErrNoMoreHandles;
  s->lame = lame_init();
  if (s->lame == nullptr) {
    delete s;
    return kBeErrNoMoreHandles;
  }
  if (!configure(s->lame, *config, s->inputChannels)) {
    lame_close(s->lame);
    delete s;
    return kBeErrInvalidFormatParameters;
  }
  const int frameSamples = lame_get_framesize(s->lame);
  s->chunkWords = static_cast<uint32_t>(frameSamples * s->inputChannels);
  // libmp3lame's own bound for one call of n samples per channel: 1.25 n + 7200,
  // which also covers a flush.
  s->bufferSize = static_cast<uint32_t>(frameSamples + (frameSamples + 3) / 4 + 7200);
  s->writeVbrHeader = config->writeVbrHeader != 0;
  try {
    std::lock_guard lock(streamsMutex());
    streams().insert(s);
  } catch (const std::bad_alloc&) {
    lame_close(s->lame);
    delete s;
    return kBeErrNoMoreHandles;
  }
  *samplesPerChunk = s->chunkWords;
  *mp3BufferSize = s->bufferSize;
  *stream = reinterpret_cast<BeStream>(s);
  return kBeOk;
}

VEK_ENTRY_POINT BeErr beEncodeChunk(BeStream handle, uint32_t sampleWords, const int16_t* samples, uint8_t* mp3,
                                    uint32_t* mp3Bytes) {
  Stream* s = findStream(handle);
  if (s == nullptr || s->flushed) return kBeErrInvalidHandle;
  if (mp3 == nullptr || mp3Bytes == nullptr || (sampleWords != 0 && samples == nullptr)) {
    return kBeErrInvalidFormatParameters;
  }
  if (sampleWords > s->chunkWords) return kBeErrBufferTooSmall;
  const int bufferSize = static_cast<int>(s->bufferSize);
  int produced;
  if (s->inputChannels == 1) {
    // libmp3lame reads only the first array of a one-channel stream.
    produced = lame_encode_buffer(s->lame, samples, samples, static_cast<int>(sampleWords), mp3, bufferSize);
  } else {
    // lame_encode_buffer_interleaved takes a non-const pointer but only reads it.
    produced = lame_encode_buffer_interleaved(s->lame, const_cast<int16_t*>(samples), static_cast<int>(sampleWords / 2),
                                              mp3, bufferSize);
  }
  if (produced < 0) return produced == -1 ? kBeErrBufferTooSmall : kBeErrInvalidFormatParameters;
  *mp3Bytes = static_cast<uint32_t>(produced);
  return kBeOk;
}

VEK_ENTRY_POINT BeErr beDeinitStream(BeStream handle, uint8_t* mp3, uint32_t* mp3Bytes) {
  Stream* s = findStream(handle);
  if (s == nullptr || s->flushed) return kBeErrInvalidHandle;
  if (mp3 == nullptr || mp3Bytes == nullptr) return kBeErrInvalidFormatParameters;
  const int produced = lame_encode_flush(s->lame, mp3, static_cast<int>(s->bufferSize));
  s->flushed = true;
  if (produced < 0) return kBeErrBufferTooSmall;
  *mp3Bytes = static_cast<uint32_t>(produced);
  return kBeOk;
}

VEK_ENTRY_POINT BeErr beCloseStream(BeStream handle) { return releaseStream(handle) ? kBeOk : kBeErrInvalidHandle; }

// This library keeps no state outside its streams, so without a handle there
// is no info frame to write: the call changes no file.
VEK_ENTRY_POINT BeErr beWriteVBRHeader(const char* /*mp3Path*/) { return kBeErrInvalidHandle; }

VEK_ENTRY_POINT BeErr beWriteInfoTag(BeStream handle, const char* mp3Path) {
  Stream* s = findStream(handle);
  if (s == nullptr) return kBeErrInvalidHandle;
  if (!s->writeVbrHeader) return kBeOk;

  BeErr result = kBeOk;
  // The tag is one frame, at most 1441 bytes (320 kbit/s at 32 kHz), so a
  // fixed buffer holds it and nothing here allocates but the path's
  // conversion; lame_get_lametag_frame answers 0 when libmp3lame dropped the
  // tag (very low rates) and the size it needs when given too little room.
  unsigned char frame[2880];
  const size_t size = lame_get_lametag_frame(s->lame, frame, sizeof frame);
  if (size > sizeof frame) {
    result = kBeErrFileFailed;
  } else if (size > 0) {
    try {
      result = overwritePlaceholder(mp3Path, frame, size);
    } catch (...) {
      result = kBeErrFileFailed;  // no exception crosses the C boundary
    }
  }
  releaseStream(handle);
  return result;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&beInitStream), BeInitStreamFn>);
static_assert(std::is_same_v<decltype(&beEncodeChunk), BeEncodeChunkFn>);
static_assert(std::is_same_v<decltype(&beDeinitStream), BeDeinitStreamFn>);
static_assert(std::is_same_v<decltype(&beCloseStream), BeCloseStreamFn>);
static_assert(std::is_same_v<decltype(&beWriteVBRHeader), BeWriteVbrHeaderFn>);
static_assert(std::is_same_v<decltype(&beWriteInfoTag), BeWriteInfoTagFn>);
