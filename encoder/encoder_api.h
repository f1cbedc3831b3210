// The encoder library's interface: the stream configuration record in the
// LAME-header layout, the six entry points as function-pointer types, and
// their error codes.
//
// The engine includes this header for the types and binds the entry points
// at run time; the encoder library implements them. Nothing here depends on
// libmp3lame's headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::encoder {

// A stream handle: one machine word, 0 for "no stream".
using BeStream = uintptr_t;
// The result of every entry point: kBeOk or one of the errors below.
using BeErr = uint32_t;

inline constexpr BeErr kBeOk = 0;
inline constexpr BeErr kBeErrInvalidFormat = 1;            // not the LAME-header record
inline constexpr BeErr kBeErrInvalidFormatParameters = 2;  // a field the encoder refuses
inline constexpr BeErr kBeErrNoMoreHandles = 3;            // no memory for a new stream
inline constexpr BeErr kBeErrInvalidHandle = 4;            // not an open stream
inline constexpr BeErr kBeErrBufferTooSmall = 5;           // output does not fit the buffer
inline constexpr BeErr kBeErrFileFailed = 6;               // the MP3 file could not be updated

// The configuration kind of the LAME-header layout, and its one version.
inline constexpr uint32_t kBeConfigLame = 256;
inline constexpr uint32_t kBeConfigVersion = 1;

// Channel modes of the record.
inline constexpr int32_t kBeModeStereo = 0;
inline constexpr int32_t kBeModeJointStereo = 1;
inline constexpr int32_t kBeModeDualChannel = 2;
inline constexpr int32_t kBeModeMono = 3;            // one input channel
inline constexpr int32_t kBeModeMonoFromStereo = 4;  // two input channels, encoded as one

// Quality presets of the record.
inline constexpr int32_t kBePresetNone = -1;
inline constexpr int32_t kBePresetNormal = 0;
inline constexpr int32_t kBePresetLow = 1;
inline constexpr int32_t kBePresetHigh = 2;

// VBR methods of the record.
inline constexpr int32_t kBeVbrMethodNone = -1;
inline constexpr int32_t kBeVbrMethodDefault = 0;
inline constexpr int32_t kBeVbrMethodOld = 1;
inline constexpr int32_t kBeVbrMethodNew = 2;
inline constexpr int32_t kBeVbrMethodMtrh = 3;
inline constexpr int32_t kBeVbrMethodAbr = 4;

// The stream configuration record: 331 bytes, packed to 1 byte, little-endian
// integers. GCC silently ignores a `packed` attribute in the wrong place, so
// the size and every offset are asserted below.
#pragma pack(push, 1)
struct BeConfig {
  uint32_t kind;         // kBeConfigLame
  uint32_t version;      // kBeConfigVersion
  uint32_t size;         // sizeof(BeConfig)
  uint32_t inputRate;    // Hz
  uint32_t outputRate;   // Hz; 0 lets the encoder choose
  int32_t channelMode;   // kBeMode...
  uint32_t bitrate;      // kbit/s: the constant rate, or the VBR minimum
  uint32_t maxBitrate;   // kbit/s, VBR only; 0 keeps the encoder's maximum
  int32_t preset;        // kBePreset...
  uint32_t mpegVersion;  // informational; the output rate decides
  uint32_t psyModel;     // informational
  uint32_t emphasis;     // 0 none, 1 50/15 us, 3 CCITT J.17
  uint32_t privateBit;
  uint32_t crc;
  uint32_t copyright;
  uint32_t original;
  uint32_t writeVbrHeader;  // an info (Xing) frame at the start of the file
  uint32_t enableVbr;
  int32_t vbrQuality;   // 0 (best) to 9
  uint32_t abrBitrate;  // bit/s, for kBeVbrMethodAbr
  int32_t vbrMethod;    // kBeVbrMethod...
  uint32_t noBitReservoir;
  uint32_t strictIso;
  uint16_t qualityWord;  // low byte a quality 0-9 when the high byte is its complement
  uint8_t reserved[237];
};
#pragma pack(pop)

static_assert(sizeof(BeConfig) == 331);
static_assert(offsetof(BeConfig, kind) == 0);
static_assert(offsetof(BeConfig, version) == 4);
static_assert(offsetof(BeConfig, size) == 8);
static_assert(offsetof(BeConfig, inputRate) == 12);
static_assert(offsetof(BeConfig, outputRate) == 16);
static_assert(offsetof(BeConfig, channelMode) == 20);
static_assert(offsetof(BeConfig, bitrate) == 24);
static_assert(offsetof(BeConfig, maxBitrate) == 28);
static_assert(offsetof(BeConfig, preset) == 32);
static_assert(offsetof(BeConfig, mpegVersion) == 36);
static_assert(offsetof(BeConfig, psyModel) == 40);
static_assert(offsetof(BeConfig, emphasis) == 44);
static_assert(offsetof(BeConfig, privateBit) == 48);
static_assert(offsetof(BeConfig, crc) == 52);
static_assert(offsetof(BeConfig, copyright) == 56);
static_assert(offsetof(BeConfig, original) == 60);
static_assert(offsetof(BeConfig, writeVbrHeader) == 64);
static_assert(offsetof(BeConfig, enableVbr) == 68);
static_assert(offsetof(BeConfig, vbrQuality) == 72);
static_assert(offsetof(BeConfig, abrBitrate) == 76);
static_assert(offsetof(BeConfig, vbrMethod) == 80);
static_assert(offsetof(BeConfig, noBitReservoir) == 84);
static_assert(offsetof(BeConfig, strictIso) == 88);
static_assert(offsetof(BeConfig, qualityWord) == 92);
static_assert(offsetof(BeConfig, reserved) == 94);

// The six entry points, by the names the library exports them under.
//
// beInitStream: opens a stream from `config`; on kBeOk sets the number of
//   16-bit sample words (all channels together) that one beEncodeChunk call
//   takes at most, the smallest MP3 buffer in bytes that every later call
//   needs, and the stream handle.
// beEncodeChunk: encodes `sampleWords` words (interleaved when two input
//   channels) into `mp3`, which holds at least the reported buffer size, and
//   sets the number of bytes produced (possibly 0).
// beDeinitStream: flushes the stream into `mp3` and sets the bytes produced.
// beCloseStream: releases a stream.
// beWriteVBRHeader: the handle-less form of the info frame writer, kept for
//   the interface's completeness.
// beWriteInfoTag: for a stream configured with writeVbrHeader, writes its info
//   frame over the placeholder at the start of the closed MP3 file at
//   `mp3Path` (a Windows path in the ANSI code page) and releases the stream;
//   for any other stream it does nothing.
using BeInitStreamFn = BeErr (*)(BeConfig* config, uint32_t* samplesPerChunk, uint32_t* mp3BufferSize,
                                 BeStream* stream);
using BeEncodeChunkFn = BeErr (*)(BeStream stream, uint32_t sampleWords, const int16_t* samples, uint8_t* mp3,
                                  uint32_t* mp3Bytes);
using BeDeinitStreamFn = BeErr (*)(BeStream stream, uint8_t* mp3, uint32_t* mp3Bytes);
using BeCloseStreamFn = BeErr (*)(BeStream stream);
using BeWriteVbrHeaderFn = BeErr (*)(const char* mp3Path);
using BeWriteInfoTagFn = BeErr (*)(BeStream stream, const char* mp3Path);

inline constexpr const char* kBeInitStreamName = "beInitStream";
inline constexpr const char* kBeEncodeChunkName = "beEncodeChunk";
inline constexpr const char* kBeDeinitStreamName = "beDeinitStream";
inline constexpr const char* kBeCloseStreamName = "beCloseStream";
inline constexpr const char* kBeWriteVbrHeaderName = "beWriteVBRHeader";
inline constexpr const char* kBeWriteInfoTagName = "beWriteInfoTag";

}  // namespace vek::encoder
