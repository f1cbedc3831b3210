/*
 * Sets up the engine under test and drives it. A Deployment comes first: it makes the temporary
 * folder and puts the encoder in it. An EngineLibrary then copies the built engine there, loads
 * the copy and looks up interface1, through which its commands go. Results come back by polling
 * "intreturn", and fakeEncoderRecord reads a fake encoder's notes while that module is still
 * loaded.
 */
#include "tests/engine/engine_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/engine/test_module.h"

namespace vek::test {

const char* const kEngineLibrary = VEK_ENGINE_LIBRARY;
const char* const kEncoderLibrary = VEK_ENCODER_LIBRARY;
const char* const kFakeEncoder = VEK_FAKE_ENCODER;
const char* const kFakeEncoderNoVbrHeaderEntry = VEK_FAKE_ENCODER_NO_VBR_HEADER_ENTRY;
const char* const kFakeEncoderRefusingInit = VEK_FAKE_ENCODER_REFUSE_INIT;
const char* const kFakeEncoderFailingChunk = VEK_FAKE_ENCODER_FAIL_CHUNK;
const char* const kFakeEncoderFailingFlush = VEK_FAKE_ENCODER_FAIL_FLUSH;
const char* const kFakeEncoderOverreporting = VEK_FAKE_ENCODER_OVERREPORT;

Deployment::Deployment(const std::string& encoderLibrary) : tmpdir_(dir_.path()) {
  namespace fs = std::filesystem;
  fs::create_directory(deployFolder());
  // Sets exactly 0700 whatever the umask left: a job ends with 101 when others can write to this
  // folder.
  fs::permissions(deployFolder(), fs::perms::owner_all, fs::perm_options::replace);
  if (!encoderLibrary.empty()) fs::copy_file(encoderLibrary, encoderFile());
}

EngineLibrary::EngineLibrary(const TempDir& where, const std::string& name) : path_(where.file(name)) {
  // Overwriting lets a test load one engine after another under the same name in one folder.
  std::filesystem::copy_file(kEngineLibrary, path_, std::filesystem::copy_options::overwrite_existing);
  std::string error;
  handle_ = loadModule(path_, error);
  if (handle_ == nullptr) {
    ADD_FAILURE() << "cannot load the engine: " << error;
    return;
  }
  interface1_ = moduleSymbol(handle_, "interface1");
  if (interface1_ == nullptr) ADD_FAILURE() << "the engine has no interface1";
}

EngineLibrary::~EngineLibrary() { unload(); }

// Clearing both pointers makes a second call harmless and later commands return -1 instead of
// jumping into unmapped code.
void EngineLibrary::unload() {
  if (handle_ != nullptr) unloadModule(handle_);
  handle_ = nullptr;
  interface1_ = nullptr;
}

int32_t EngineLibrary::operator()(const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) const {
  return interface1_ ? callInterface1(interface1_, command, arg1, arg2, arg3) : -1;
}

int32_t EngineLibrary::passFiles(const std::string& input, const std::string& output) const {
  return (*this)("passfiles", reinterpret_cast<intptr_t>(input.c_str()), reinterpret_cast<intptr_t>(output.c_str()));
}

int32_t EngineLibrary::waitForJob(std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  int32_t state;
  while ((state = (*this)("intreturn")) == 1000) {
    // Checked only after a reading of 1000, so a job that ends right at the limit still gives its
    // own code.
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the job did not end in time";
      return state;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return state;
}

int32_t EngineLibrary::encode(const std::string& input, const std::string& output) const {
  const int32_t accepted = passFiles(input, output);
  EXPECT_EQ(accepted, 0) << "a job was still running";
  return waitForJob();
}

FakeEncoderRecord fakeEncoderRecord(const std::string& path) {
  FakeEncoderRecord record;
  void* module = referenceLoadedModule(path);
  if (module == nullptr) return record;
  auto calls = reinterpret_cast<const char* (*)()>(moduleSymbol(module, "fakeEncoderCalls"));
  auto config = reinterpret_cast<void (*)(uint8_t*)>(moduleSymbol(module, "fakeEncoderConfig"));
  auto words = reinterpret_cast<size_t (*)(int16_t*, size_t)>(moduleSymbol(module, "fakeEncoderWords"));
  if (calls && config && words) {
    // Copied into the record here because the pointer leads into the module, whose reference is
    // dropped below.
    record.calls = calls();
    record.config.resize(331);
    config(record.config.data());
    // The first call, with no buffer, only returns the count; the second fills the resized vector.
    record.words.resize(words(nullptr, 0));
    words(record.words.data(), record.words.size());
  }
  unloadModule(module);
  return record;
}

std::string fakeCalls(int chunks, const std::string& tail) {
  // The fake writes a space after each call, so `tail` needs one at its end too: 2 and "deinit "
  // give "init chunk chunk deinit ".
  std::string calls = "init ";
  for (int i = 0; i < chunks; ++i) calls += "chunk ";
  return calls + tail;
}

}  // namespace vek::test
