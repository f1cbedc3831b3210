// What the engine's tests share: a private deployment folder with an encoder
// library in it, a private copy of the built engine library loaded
// (test_module.h) and driven through interface1, and a view of the fake encoder's
// record.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vek::test {

// Built files, from the build system.
extern const char* const kEngineLibrary;   // libvuvevid.so
extern const char* const kEncoderLibrary;  // libzoraz3ada100.so
extern const char* const kFakeEncoder;     // the recording stand-in
extern const char* const kFakeEncoderNoVbrHeaderEntry;
extern const char* const kFakeEncoderRefusingInit;
extern const char* const kFakeEncoderFailingChunk;
extern const char* const kFakeEncoderFailingFlush;
extern const char* const kFakeEncoderOverreporting;

// A private temporary folder set as $TMPDIR, with the deployment folder
// VekSoftware/ (mode 0700) holding `encoderLibrary` as "zoraz3ada100.dll"
// (none when empty). Create it before any thread starts.
class Deployment {
 public:
  explicit Deployment(const std::string& encoderLibrary = kEncoderLibrary);
  const TempDir& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string windows(const std::string& name = "") const { return dir_.windows(name); }
  std::string deployFolder() const { return dir_.file("VekSoftware"); }
  std::string encoderFile() const { return dir_.file("VekSoftware/zoraz3ada100.dll"); }

 private:
  TempDir dir_;
  ScopedTmpdir tmpdir_;
};

// A private copy of the engine library, loaded (and so with fresh state) for
// the object's lifetime.
class EngineLibrary {
 public:
  explicit EngineLibrary(const TempDir& where, const std::string& name = "vuvevid-test.so");
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  int32_t operator()(const char* command, intptr_t arg1 = 0, intptr_t arg2 = 0, intptr_t arg3 = 0) const;
  int32_t passFiles(const std::string& input, const std::string& output) const;
  // Polls "intreturn" until it is no longer 1000 and returns it; fails the
  // test and returns 1000 after `limit`.
  int32_t waitForJob(std::chrono::milliseconds limit = std::chrono::seconds(120)) const;
  // "passfiles" and waitForJob.
  int32_t encode(const std::string& input, const std::string& output) const;
  // Unloads the library now (the destructor then does nothing).
  void unload();
  // The copy's POSIX path.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  void* interface1_ = nullptr;
};

// The record of the fake encoder that a loaded engine bound, read through
// the same module.
struct FakeEncoderRecord {
  std::string calls;            // "init chunk chunk deinit info close "
  std::vector<uint8_t> config;  // the 331-byte record of beInitStream
  std::vector<int16_t> words;   // every sample word handed to beEncodeChunk
};
// The record of the fake loaded from `path`; empty when it is not loaded.
FakeEncoderRecord fakeEncoderRecord(const std::string& path);

// "init", the given number of "chunk", then the rest of the calls.
std::string fakeCalls(int chunks, const std::string& tail);

}  // namespace vek::test
