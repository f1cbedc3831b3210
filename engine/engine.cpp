// The command table and the engine's own commands.
//
// The table joins the engine's keywords with the tag engine's
// (tags::tagCommands()) into one map, built once, keyed by the whole keyword:
// a command matches only byte for byte, terminator included, so "Bitrate",
// "bitrate " and "bit" match nothing.
#include "engine/engine.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include <vek/result_codes.h>
#include "engine/encode_job.h"
#include "engine/tags/tag_commands.h"
#include "platform/thread.h"

namespace vek::engine {
namespace {

constexpr uint32_t kCancelPollMilliseconds = 50;

// A number argument is a 32-bit signed value in the low half of the word.
int32_t number(intptr_t arg) { return static_cast<int32_t>(arg); }

using EngineCommand = int32_t (*)(Engine&, intptr_t, intptr_t, intptr_t);

int32_t store(std::atomic<int32_t>& setting, intptr_t value) {
  setting.store(number(value));
  return 0;
}

constexpr struct {
  std::string_view keyword;
  EngineCommand run;
} kEngineCommands[] = {
    {"passfiles",
     [](Engine& e, intptr_t in, intptr_t out, intptr_t) {
       return e.passFiles(reinterpret_cast<const char*>(in), reinterpret_cast<const char*>(out));
     }},
    {"bitrate", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.bitrate, v); }},
    {"vbr", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.vbr, v); }},
    {"stereomode", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.stereoMode, v); }},
    {"quality", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.quality, v); }},
    {"intreturn", [](Engine& e, intptr_t, intptr_t, intptr_t) { return e.jobState.load(); }},
    {"progress", [](Engine& e, intptr_t, intptr_t, intptr_t) { return e.progress.load(); }},
    {"intpriority", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.priority, v); }},
    {"cancel", [](Engine& e, intptr_t, intptr_t, intptr_t) { return e.cancel(); }},
    {"pause", [](Engine& e, intptr_t, intptr_t, intptr_t) { return store(e.pauseFlag, 1); }},
    {"resume", [](Engine& e, intptr_t, intptr_t, intptr_t) { return store(e.pauseFlag, 0); }},
    {"vbrmaxbitrate", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.vbrMaxBitrate, v); }},
    {"vbrquality", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.vbrQuality, v); }},
    {"abrbitrate", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.abrBitrate, v); }},
    {"lamequality", [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.lameQuality, v); }},
    {"outputsamplerate",
     [](Engine& e, intptr_t v, intptr_t, intptr_t) { return store(e.settings.outputSampleRate, v); }},
};

struct CommandEntry {
  EngineCommand engine = nullptr;
  tags::CommandHandler tag = nullptr;
};

const std::unordered_map<std::string_view, CommandEntry>& commandTable() {
  static const auto table = [] {
    std::unordered_map<std::string_view, CommandEntry> map;
    for (const auto& c : kEngineCommands) map.emplace(c.keyword, CommandEntry{c.run, nullptr});
    for (const auto& c : tags::tagCommands()) map.emplace(c.keyword, CommandEntry{nullptr, c.run});
    return map;
  }();
  return table;
}

}  // namespace

void PathBuffer::assign(const char* path) {
  text_.fill('\0');
  tooLong_ = false;
  if (path == nullptr) return;
  const size_t length = ::strnlen(path, kPathBufferSize);
  if (length >= kPathBufferSize) {
    tooLong_ = true;
    return;
  }
  std::memcpy(text_.data(), path, length);
}

Engine::~Engine() { shutdown(); }

int32_t Engine::command(const char* keyword, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  if (keyword == nullptr) return 0;
  const auto& table = commandTable();
  const auto it = table.find(std::string_view(keyword));
  if (it == table.end()) return 0;
  return it->second.engine ? it->second.engine(*this, arg1, arg2, arg3) : it->second.tag(arg1, arg2, arg3);
}

int32_t Engine::passFiles(const char* input, const char* output) {
  std::lock_guard lock(workerMutex_);
  if (jobState.load() == kJobRunning) return 1;
  // The last job has stored its result as its final step; let its thread end.
  joinWorker();
  jobState.store(kJobRunning);
  pauseFlag.store(0);
  cancelFlag.store(0);
  inputPath.assign(input);
  outputPath.assign(output);
  auto thread = platform::CreateThread([this] {
    // A write past the file-size limit then fails and the job ends with 107;
    // the host's own threads are the host's to guard.
    platform::blockFileSizeSignal();
    EncodeJob(*this);
  });
  if (!thread) {
    jobState.store(kResultEncoderFailed);
    return 0;
  }
  worker_ = std::move(*thread);
  return 0;
}

int32_t Engine::cancel() {
  cancelFlag.store(1);
  while (jobState.load() == kJobRunning) platform::Sleep(kCancelPollMilliseconds);
  std::lock_guard lock(workerMutex_);
  if (jobState.load() != kJobRunning) joinWorker();
  return 0;
}

void Engine::shutdown() {
  cancelFlag.store(1);
  std::lock_guard lock(workerMutex_);
  joinWorker();
}

void Engine::joinWorker() {
  if (!worker_.joinable()) return;
  if (worker_.isCurrent()) {
    worker_.detach();  // never join oneself
  } else {
    worker_.join();
  }
}

}  // namespace vek::engine
