// Reads the resource table that vek_embed_resources generates: entries of
// {uint32 type, uint32 id, address, size}, ended by an entry of zeros.
//
// The table is a hidden symbol, so each module resolves it to its own copy; the
// reference is weak, so a module that embeds nothing links and simply has no
// resources.
#include "host/embedded_resources.h"

#include <cstddef>

namespace {

struct ResourceEntry {
  uint32_t type;
  uint32_t id;
  const uint8_t* data;
  uintptr_t size;
};

}  // namespace

extern "C" {
extern const ResourceEntry vek_embedded_resources[] __attribute__((weak, visibility("hidden")));
}

namespace vek::host {

std::optional<std::span<const uint8_t>> embeddedResource(int32_t id, int32_t type) {
  const ResourceEntry* entry = vek_embedded_resources;
  if (entry == nullptr || id <= 0 || type <= 0) return std::nullopt;
  for (; entry->type != 0; ++entry) {
    if (entry->type == static_cast<uint32_t>(type) && entry->id == static_cast<uint32_t>(id)) {
      return std::span<const uint8_t>(entry->data, static_cast<std::size_t>(entry->size));
    }
  }
  return std::nullopt;
}

}  // namespace vek::host
