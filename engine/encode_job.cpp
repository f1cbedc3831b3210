#include "engine/encode_job.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <vek/result_codes.h>
#include "engine/destination_folder.h"
#include "engine/wav_input.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_trust.h"
#include "platform/library.h"
#include "platform/priority.h"
#include "platform/temp_path.h"
#include "platform/thread.h"

namespace vek::engine {
namespace {

using encoder::BeConfig;
using encoder::BeStream;

constexpr uint32_t kPausePollMilliseconds = 50;

constexpr std::array<int32_t, 14> kAcceptedBitrates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

template <typename Fn>
Fn resolve(platform::ModuleHandle module, const char* name) {
  return reinterpret_cast<Fn>(platform::GetProcAddress(module, name));
}

// Applied to every thread of the process and never restored. Without the
// privilege to lower a nice value, a process made idle stays idle: the normal
// and high classes are then refused, silently.
void applyPriority(int32_t priority) {
  switch (priority) {
    case 1: platform::SetPriorityClass(platform::PriorityClass::Idle); break;
    case 2: platform::SetPriorityClass(platform::PriorityClass::Normal); break;
    case 3: platform::SetPriorityClass(platform::PriorityClass::High); break;
    default: break;  // any other value leaves the process priority as it is
  }
}

// What the job holds open; released in EncodeJob's clean-up, in order.
struct JobResources {
  platform::File input;
  platform::File output;
  std::unique_ptr<int16_t[]> pcm;
  std::unique_ptr<uint8_t[]> mp3;
  BeStream stream = 0;
  bool haveStream = false;
  bool vbrHeader = false;
  int64_t sampleBytes = kSamplesToEndOfFile;  // what SeekSampleData measured
};

// Reads and encodes the sample data chunk by chunk, then flushes.
int32_t encodeSamples(Engine& e, JobResources& r, uint32_t samplesPerChunk, uint32_t mp3BufferSize, int64_t inputSize) {
  const size_t chunkBytes = size_t{samplesPerChunk} * 2;
  const size_t mp3Capacity = size_t{mp3BufferSize} * 2;
  // Whole 16-bit words only: a trailing odd byte is not a sample. -1 on a read
  // error. Nothing past the data chunk is read: what follows it is not sound.
  int64_t left = r.sampleBytes;
  auto readChunk = [&]() -> int64_t {
    const size_t want =
        left == kSamplesToEndOfFile ? chunkBytes : static_cast<size_t>(std::min<int64_t>(left, chunkBytes));
    const int64_t got = r.input.read(r.pcm.get(), want);
    if (got < 0) return -1;
    if (left != kSamplesToEndOfFile) left -= got;
    return got / 2;
  };

  int32_t result = kResultOk;
  int64_t consumed = 0;
  int64_t words = readChunk();
  while (words > 0) {
    if (e.cancelFlag.load()) {
      result = kResultUserAbort;
      break;
    }
    bool cancelled = false;
    while (e.pauseFlag.load()) {
      platform::Sleep(kPausePollMilliseconds);
      if (e.cancelFlag.load()) {
        cancelled = true;
        break;
      }
    }
    if (cancelled) {
      result = kResultUserAbort;
      break;
    }
    uint32_t produced = 0;
    if (e.encoder.encodeChunk(r.stream, static_cast<uint32_t>(words), r.pcm.get(), r.mp3.get(), &produced) !=
            encoder::kBeOk ||
        produced > mp3Capacity) {
      return kResultEncoderFailed;
    }
    if (produced > 0 && !r.output.writeAll(r.mp3.get(), produced)) return kResultOutputWriteFailed;
    consumed += 2 * words;
    e.progress.store(progressPercent(inputSize, consumed));
    words = readChunk();
  }
  if (words < 0) return kResultEncoderFailed;  // a read error is not the end of the input

  uint32_t produced = 0;
  if (e.encoder.deinitStream(r.stream, r.mp3.get(), &produced) != encoder::kBeOk || produced > mp3Capacity) {
    return kResultEncoderFailed;  // replaces a cancel
  }
  if (produced > 0 && !r.output.writeAll(r.mp3.get(), produced)) return kResultOutputWriteFailed;
  return result;
}

// Steps up to the end of the flush; returns the result code.
int32_t runJob(Engine& e, JobResources& r) {
  if (BindEncoder(e.encoder) != 0) return kResultEncoderUnavailable;

  if (e.inputPath.tooLong()) return kResultInputOpenFailed;
  const std::string_view inputPath = e.inputPath.view();
  int32_t channels = 0;
  int32_t sampleRate = 0;
  if (CheckWavHeader(inputPath, channels, sampleRate) != kWavAccepted) return kResultInvalidWav;
  r.input = platform::File::open(inputPath, platform::File::Mode::Read);
  if (!r.input.isOpen()) return kResultInputOpenFailed;
  r.sampleBytes = SeekSampleData(r.input);

  const std::string_view outputPath = e.outputPath.view();
  if (e.outputPath.tooLong() || outputPath.size() >= kMaxOutputPath) return kResultOutputFolderFailed;
  const OutputPathParts parts = SplitOutputPath(outputPath);
  if (parts.fileName.empty()) return kResultOutputNameMissing;
  if (PrepareFolder(parts.folder) != 0) return kResultOutputFolderFailed;
  // The settings are checked before the output is created: a refused job
  // leaves an existing file as it was and creates none.
  BeConfig config;
  if (const int32_t bad = fillStreamConfig(e.settings, channels, sampleRate, config); bad != kResultOk) {
    return bad;
  }
  // From here on an output file exists, even when a later step fails.
  r.output = platform::File::open(outputPath, platform::File::Mode::CreateTruncate);
  if (!r.output.isOpen()) return kResultOutputCreateFailed;
  applyPriority(e.settings.priority.load());

  uint32_t samplesPerChunk = 0;
  uint32_t mp3BufferSize = 0;
  BeStream stream = 0;
  // A refusing library may still have set a handle; only a handle of an
  // accepted stream is the job's to release.
  if (e.encoder.initStream(&config, &samplesPerChunk, &mp3BufferSize, &stream) != encoder::kBeOk) {
    return kResultStreamRefused;
  }
  r.stream = stream;
  r.haveStream = true;
  r.vbrHeader = config.writeVbrHeader != 0;

  // Twice the room one chunk needs, allocated once and reused for every chunk.
  r.pcm.reset(new (std::nothrow) int16_t[size_t{samplesPerChunk} * 2]);
  r.mp3.reset(new (std::nothrow) uint8_t[size_t{mp3BufferSize} * 2]);
  if (!r.pcm || !r.mp3) return kResultEncoderFailed;

  // The whole file, header included; 0 keeps the progress value at 0.
  const int64_t inputSize = std::max<int64_t>(platform::fileLength(inputPath), 0);
  return encodeSamples(e, r, samplesPerChunk, mp3BufferSize, inputSize);
}

// The output sample rates of MPEG-1, 2 and 2.5 Layer III, Hz.
constexpr std::array<int32_t, 9> kOutputRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// The settings that reach libmp3lame's own knobs. At their defaults the
// record's fields stay 0, as they always were.
int32_t fillEncoderKnobs(const Settings& settings, BeConfig& config) {
  const int32_t vbrQuality = settings.vbrQuality.load();
  if (vbrQuality < 0 || vbrQuality > 9) return kResultInvalidQuality;
  config.vbrQuality = vbrQuality;

  // An average bit rate is a VBR kind of its own: the "bitrate" setting stays
  // its minimum and "vbrmaxbitrate" its maximum, as for VBR.
  const int32_t abrKbps = settings.abrBitrate.load();
  if (abrKbps != 0 && (abrKbps < 8 || abrKbps > 320)) return kResultInvalidBitrate;
  if (abrKbps != 0) {
    config.enableVbr = 1;
    config.writeVbrHeader = 1;
    config.vbrMethod = encoder::kBeVbrMethodAbr;
    config.abrBitrate = static_cast<uint32_t>(abrKbps) * 1000;  // the record counts bit/s
  }

  // The quality word carries libmp3lame's quality 0-9 in its low byte and the
  // complement in its high byte; the word 0 means "none" and keeps the preset.
  const int32_t lameQuality = settings.lameQuality.load();
  if (lameQuality < -1 || lameQuality > 9) return kResultInvalidQuality;
  if (lameQuality >= 0) config.qualityWord = static_cast<uint16_t>(lameQuality | ((0xFF - lameQuality) << 8));

  const int32_t outputRate = settings.outputSampleRate.load();
  if (outputRate != 0 && std::find(kOutputRates.begin(), kOutputRates.end(), outputRate) == kOutputRates.end()) {
    return kResultStreamRefused;
  }
  config.outputRate = static_cast<uint32_t>(outputRate);
  return kResultOk;
}

}  // namespace

bool isAcceptedBitrate(int32_t kbps) {
  return std::find(kAcceptedBitrates.begin(), kAcceptedBitrates.end(), kbps) != kAcceptedBitrates.end();
}

constexpr int kBindAttempts = 20;
constexpr uint32_t kBindRetryMilliseconds = 2;

int32_t BindEncoder(EncoderBinding& binding) {
  if (binding.complete()) return 0;
  std::string folder = platform::GetTempPathA();
  if (folder.empty()) return 1;
  folder += kDeployFolderName;
  // The folder and every folder above it, then the file through the
  // descriptor it is loaded from (platform/library.h): a file that others may
  // write or swap is never loaded.
  if (!platform::isTrustedFolder(folder)) return 1;
  // Other processes' hosts may be deploying the file at this moment (every
  // segment worker of a split encode starts at once): one may rename its
  // fresh copy over the file just as it is opened (the one opened then has
  // no name left), or delete an old one before its own copy is in place.
  // Every copy at the name is whole, so the file is looked for again, for a
  // few milliseconds at most.
  platform::LibraryFile file;
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    if (attempt > 0) platform::Sleep(kBindRetryMilliseconds);
    file = platform::LibraryFile::open(folder + kEncoderFileName);
    if (file.fault() != platform::LibraryFault::ExtraLinks && file.fault() != platform::LibraryFault::Missing) break;
  }
  const platform::ModuleHandle module = platform::LoadLibraryFile(std::move(file));
  if (module == nullptr) return 1;

  EncoderBinding bound;
  bound.module = module;
  bound.initStream = resolve<encoder::BeInitStreamFn>(module, encoder::kBeInitStreamName);
  bound.encodeChunk = resolve<encoder::BeEncodeChunkFn>(module, encoder::kBeEncodeChunkName);
  bound.deinitStream = resolve<encoder::BeDeinitStreamFn>(module, encoder::kBeDeinitStreamName);
  bound.closeStream = resolve<encoder::BeCloseStreamFn>(module, encoder::kBeCloseStreamName);
  bound.writeVbrHeader = resolve<encoder::BeWriteVbrHeaderFn>(module, encoder::kBeWriteVbrHeaderName);
  bound.writeInfoTag = resolve<encoder::BeWriteInfoTagFn>(module, encoder::kBeWriteInfoTagName);
  if (!bound.complete()) {
    platform::FreeLibrary(module);
    return 1;
  }
  binding = bound;
  return 0;
}

int32_t fillStreamConfig(Settings& settings, int32_t channels, int32_t sampleRate, BeConfig& config) {
  std::memset(&config, 0, sizeof config);
  config.kind = encoder::kBeConfigLame;
  config.version = encoder::kBeConfigVersion;
  config.size = sizeof(BeConfig);
  config.inputRate = static_cast<uint32_t>(sampleRate);

  // "Mono" from the settings is mono from both channels of a two-channel file;
  // a one-channel file is always mono from its one channel.
  int32_t stereoMode = settings.stereoMode.load();
  if (stereoMode == encoder::kBeModeMono) {
    stereoMode = encoder::kBeModeMonoFromStereo;
    settings.stereoMode.store(stereoMode);
  }
  if (stereoMode < 0 || stereoMode > 4) return kResultInvalidStereoMode;
  config.channelMode = channels == 1 ? encoder::kBeModeMono : stereoMode;

  const int32_t bitrate = settings.bitrate.load();
  if (!isAcceptedBitrate(bitrate)) return kResultInvalidBitrate;
  config.bitrate = static_cast<uint32_t>(bitrate);

  const int32_t quality = settings.quality.load();
  if (quality < 0 || quality > 2) return kResultInvalidQuality;
  config.preset = quality;

  if (settings.vbr.load() != 0) {
    config.writeVbrHeader = 1;
    config.enableVbr = 1;
  }
  config.maxBitrate = static_cast<uint32_t>(settings.vbrMaxBitrate.load());  // no range check
  config.noBitReservoir = 1;
  config.original = 1;
  config.mpegVersion = 1;
  return fillEncoderKnobs(settings, config);
}

int32_t progressPercent(int64_t inputSize, int64_t consumed) {
  if (inputSize <= 0 || consumed <= 0) return 0;
  const auto percent = static_cast<int64_t>((100.0 / static_cast<double>(inputSize)) * static_cast<double>(consumed));
  // Only a file that grew while it was read could reach 100 here.
  return static_cast<int32_t>(std::min<int64_t>(percent, 99));
}

void EncodeJob(Engine& engine) {
  engine.progress.store(0);
  JobResources r;
  int32_t result;
  try {
    result = runJob(engine, r);
  } catch (...) {
    // Out of memory in the job's own bookkeeping: nothing may escape the
    // worker thread, and the job must still end.
    result = kResultEncoderFailed;
  }

  r.input.close();
  if (r.output.isOpen() && !r.output.close() && result == kResultOk) result = kResultOutputWriteFailed;
  r.pcm.reset();
  r.mp3.reset();

  // Release the stream exactly once: beWriteInfoTag releases a stream that was
  // configured with the VBR header, beCloseStream any other.
  if (r.haveStream) {
    const encoder::BeErr tagged = engine.encoder.writeInfoTag(r.stream, engine.outputPath.c_str());
    if (!r.vbrHeader) {
      engine.encoder.closeStream(r.stream);
    } else if (tagged != encoder::kBeOk && result == kResultOk) {
      result = kResultOutputWriteFailed;
    }
  }
  engine.jobState.store(result);  // the very last action: the output file is ready
}

}  // namespace vek::engine
