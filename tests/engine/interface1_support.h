// What the interface1 suites share (interface1_test.cpp on every platform,
// interface1_posix_test.cpp on Linux): the state a job leaves its output in,
// test paths, and waiting for a job's progress.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/engine/engine_harness.h"

namespace vek::test {

enum class Output { Absent, Empty, Written, Unchecked };

inline Output outputState(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Output::Absent;
  return std::filesystem::file_size(path, ec) == 0 ? Output::Empty : Output::Written;
}

inline std::string inWav(const Deployment& d) { return d.windows("in.wav"); }
inline std::string outMp3(const Deployment& d) { return d.windows("out.mp3"); }

// A Windows path of exactly `length` bytes: the test folder, then `name`
// (which may hold backslashes), then filler characters.
inline std::string pathOfLength(const Deployment& d, const std::string& name, size_t length) {
  const std::string start = d.windows() + "\\" + name;
  return start + std::string(length - start.size(), 'x');
}

inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Polls "progress" until it is at least `percent` (or the job ended).
inline void waitForProgress(const EngineLibrary& engine, int32_t percent) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (engine("progress") < percent && engine("intreturn") == 1000 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vek::test
