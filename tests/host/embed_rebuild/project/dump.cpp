// Writes one embedded resource of this program to a file: dump <id> <file>.
#include <cstdio>
#include <cstdlib>

#include "host/embedded_resources.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const auto bytes = vek::host::embeddedResource(std::atoi(argv[1]));
  if (!bytes) return 1;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 3;
  const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
  return std::fclose(out) == 0 && ok ? 0 : 3;
}
