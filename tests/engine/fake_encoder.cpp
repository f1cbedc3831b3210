// A stand-in encoder library for the engine's tests. It produces a few fixed
// bytes per call and records what the engine asked of it: the calls in order,
// the configuration record, and every sample word. Variants, by definition:
//   FAKE_ENCODER_NO_VBR_HEADER_ENTRY  lacks beWriteVBRHeader
//   FAKE_ENCODER_REFUSE_INIT          beInitStream refuses, yet sets a handle
//   FAKE_ENCODER_FAIL_CHUNK           the second beEncodeChunk fails
//   FAKE_ENCODER_FAIL_FLUSH           beDeinitStream fails
//   FAKE_ENCODER_OVERREPORT           beEncodeChunk claims more bytes than the buffer holds
// The extra fakeEncoder* functions let a test read the record.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "encoder/encoder_api.h"

using namespace vek::encoder;

namespace {

constexpr BeStream kHandle = 0x5EED;
constexpr uint32_t kBufferSize = 8640;
constexpr uint32_t kBytesPerCall = 8;

std::mutex mutex;
std::string calls;
uint8_t config[sizeof(BeConfig)];
std::vector<int16_t> words;
int chunks = 0;

void note(const char* call) {
  std::lock_guard lock(mutex);
  calls += call;
  calls += ' ';
}

}  // namespace

extern "C" {

BeErr beInitStream(BeConfig* record, uint32_t* samplesPerChunk, uint32_t* mp3BufferSize, BeStream* stream) {
  note("init");
  {
    std::lock_guard lock(mutex);
    std::memcpy(config, record, sizeof config);
  }
  *stream = kHandle;
#ifdef FAKE_ENCODER_REFUSE_INIT
  return kBeErrInvalidFormatParameters;
#endif
  *samplesPerChunk = record->channelMode == kBeModeMono ? 1152 : 2304;
  *mp3BufferSize = kBufferSize;
  return kBeOk;
}

BeErr beEncodeChunk(BeStream stream, uint32_t sampleWords, const int16_t* samples, uint8_t* mp3, uint32_t* mp3Bytes) {
  note("chunk");
  if (stream != kHandle) return kBeErrInvalidHandle;
  std::lock_guard lock(mutex);
  words.insert(words.end(), samples, samples + sampleWords);
  ++chunks;
#ifdef FAKE_ENCODER_FAIL_CHUNK
  if (chunks == 2) return kBeErrInvalidFormatParameters;
#endif
  std::memset(mp3, 0xA0 + chunks % 16, kBytesPerCall);
  *mp3Bytes = kBytesPerCall;
#ifdef FAKE_ENCODER_OVERREPORT
  *mp3Bytes = 2 * kBufferSize + 1;
#endif
  return kBeOk;
}

BeErr beDeinitStream(BeStream stream, uint8_t* mp3, uint32_t* mp3Bytes) {
  note("deinit");
  if (stream != kHandle) return kBeErrInvalidHandle;
#ifdef FAKE_ENCODER_FAIL_FLUSH
  return kBeErrInvalidFormatParameters;
#endif
  std::memset(mp3, 0xFF, kBytesPerCall);
  *mp3Bytes = kBytesPerCall;
  return kBeOk;
}

BeErr beCloseStream(BeStream stream) {
  note("close");
  return stream == kHandle ? kBeOk : kBeErrInvalidHandle;
}

#ifndef FAKE_ENCODER_NO_VBR_HEADER_ENTRY
BeErr beWriteVBRHeader(const char*) {
  note("vbrheader");
  return kBeOk;
}
#endif

BeErr beWriteInfoTag(BeStream stream, const char*) {
  note("info");
  return stream == kHandle ? kBeOk : kBeErrInvalidHandle;
}

const char* fakeEncoderCalls() {
  static std::string copy;
  std::lock_guard lock(mutex);
  copy = calls;
  return copy.c_str();
}

void fakeEncoderConfig(uint8_t* out) {
  std::lock_guard lock(mutex);
  std::memcpy(out, config, sizeof config);
}

size_t fakeEncoderWords(int16_t* out, size_t room) {
  std::lock_guard lock(mutex);
  if (out != nullptr) std::memcpy(out, words.data(), std::min(room, words.size()) * sizeof(int16_t));
  return words.size();
}

}  // extern "C"
