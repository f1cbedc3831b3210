#include "tests/support/file_bytes.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace vek::test {

// In blocks: a character at a time, a file of a few MB takes a large part of
// a second in an unoptimised build with sanitizers. Read to the end rather
// than by the reported size, which is 0 for files under /proc.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes;
  std::vector<char> block(1 << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
  }
  return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, bytesOf(text)); }

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool filesEqual(const std::string& a, const std::string& b) {
  return fileExists(a) && fileExists(b) && readFile(a) == readFile(b);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace vek::test
