// The engine's state, one set per loaded copy of the engine library, and the
// commands that reach it through interface1.
//
// Threads: every command runs on the caller's thread; each accepted
// "passfiles" starts one worker thread that runs EncodeJob. The job state,
// progress value, pause and cancel flags are std::atomic<int32_t>: one side
// writes each whole and the other reads it whole, free of data races. The
// settings are atomics too, so that a caller changing one during a job (which
// it must not) cannot tear it; the job reads them once, when it starts.
//
// This state and the tag engine's are all the module data there is: the
// engine carries no other data block.
//
// The worker's thread is kept and joined before the next job starts, in
// "cancel" once the job has ended, and when the engine goes away (the library
// unloading), so no worker ever runs code of an unloaded library. (On
// Windows the worker also holds a reference to the library until its very
// end; see platform/thread.h.)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "encoder/encoder_api.h"
#include "platform/library.h"
#include "platform/thread.h"

namespace vek::engine {

// Room of each path buffer, terminator included.
inline constexpr size_t kPathBufferSize = 300;

struct Settings {
  std::atomic<int32_t> bitrate{128};        // kbit/s
  std::atomic<int32_t> vbr{0};              // 0 constant bit rate, other variable
  std::atomic<int32_t> vbrMaxBitrate{320};  // kbit/s
  std::atomic<int32_t> stereoMode{1};       // 0 stereo, 1 joint, 2 dual, 3 or 4 mono
  std::atomic<int32_t> quality{0};          // 0 normal, 1 low, 2 high
  std::atomic<int32_t> priority{2};         // 1 idle, 2 normal, 3 high
  // libmp3lame's own knobs; each default leaves the record as the settings
  // above alone make it.
  std::atomic<int32_t> vbrQuality{0};        // 0 (best) to 9, for VBR
  std::atomic<int32_t> abrBitrate{0};        // kbit/s, 8 to 320: average bit rate; 0 off
  std::atomic<int32_t> lameQuality{-1};      // 0 (best, slowest) to 9; -1: "quality" decides
  std::atomic<int32_t> outputSampleRate{0};  // Hz, an MPEG rate; 0: the encoder chooses
};

// One of the two path buffers of "passfiles". A path of kPathBufferSize bytes
// or more is not copied: the buffer is left empty and marked, and the job
// refuses it.
class PathBuffer {
 public:
  void assign(const char* path);  // a null pointer is an empty path
  std::string_view view() const { return text_.data(); }
  const char* c_str() const { return text_.data(); }
  bool tooLong() const { return tooLong_; }

 private:
  std::array<char, kPathBufferSize> text_{};
  bool tooLong_ = false;
};

// The encoder library and its six entry points, bound by the first job that
// needs them and kept until the engine goes away; never unloaded.
struct EncoderBinding {
  platform::ModuleHandle module = nullptr;
  encoder::BeInitStreamFn initStream = nullptr;
  encoder::BeEncodeChunkFn encodeChunk = nullptr;
  encoder::BeDeinitStreamFn deinitStream = nullptr;
  encoder::BeCloseStreamFn closeStream = nullptr;
  encoder::BeWriteVbrHeaderFn writeVbrHeader = nullptr;
  encoder::BeWriteInfoTagFn writeInfoTag = nullptr;

  bool complete() const {
    return module && initStream && encodeChunk && deinitStream && closeStream && writeVbrHeader && writeInfoTag;
  }
};

class Engine {
 public:
  Engine() = default;
  // Cancels a running job and waits for its worker to end.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs one command of the command table. The keyword must match exactly
  // (case-sensitive, whole string); an unknown or null keyword does nothing
  // and returns 0.
  int32_t command(const char* keyword, intptr_t arg1, intptr_t arg2, intptr_t arg3);

  // "passfiles": 1 (and nothing changes) while a job runs; otherwise starts
  // the next job and returns 0. When no thread can be started the job state
  // becomes 106 at once, so "cancel" never waits for ever.
  int32_t passFiles(const char* inputPath, const char* outputPath);
  // "cancel": sets the cancel flag and, while a job runs, waits for it to end,
  // looking every 50 ms.
  int32_t cancel();
  // Sets the cancel flag and waits for the worker thread, if any, to end.
  void shutdown();

  Settings settings;
  PathBuffer inputPath;
  PathBuffer outputPath;
  std::atomic<int32_t> jobState{0};
  std::atomic<int32_t> progress{0};
  std::atomic<int32_t> pauseFlag{0};
  std::atomic<int32_t> cancelFlag{0};
  // Touched only by the job; jobs never overlap.
  EncoderBinding encoder;

 private:
  void joinWorker();  // with workerMutex_ held

  std::mutex workerMutex_;
  platform::Thread worker_;
};

}  // namespace vek::engine
