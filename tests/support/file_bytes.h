// Whole-file reads and writes for tests, on POSIX paths.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vek::test {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path);  // empty when missing
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
bool filesEqual(const std::string& a, const std::string& b);
Bytes bytesOf(const std::string& text);
// The permission bits of a file (0 when it is missing).
mode_t modeOf(const std::string& path);

}  // namespace vek::test
