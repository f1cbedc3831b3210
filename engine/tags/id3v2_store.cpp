// The module-wide ID3v2 field store (see id3v2_store.h).
#include "engine/tags/id3v2_store.h"

#include <cstring>

#include "engine/tags/counted_alloc.h"

namespace vek::tags {
namespace {

// Holds the one field store the module shares and manages its text buffers, which storeText
// replaces and releaseStore frees.
Id3v2Store gStore;

}  // namespace

Id3v2Store& id3v2Store() { return gStore; }

std::string_view textOf(const Id3v2Entry& entry) {
  return entry.text == nullptr ? std::string_view() : std::string_view(entry.text);
}

bool storeText(Id3v2Entry& entry, std::string_view text) {
  // `text` must not point into this entry's own buffer, which is gone before the copy.
  countedFree(entry.text);
  entry.text = countedAlloc(text.size() + 100);
  if (entry.text == nullptr) return false;
  // An empty view may carry a null pointer, which memcpy must not get.
  if (!text.empty()) std::memcpy(entry.text, text.data(), text.size());
  entry.text[text.size()] = '\0';
  return true;
}

void releaseStore(Id3v2Store& store) {
  for (auto& entry : store.entries) {
    countedFree(entry.text);
    entry.text = nullptr;
    entry.size = 0;
  }
}

}  // namespace vek::tags
