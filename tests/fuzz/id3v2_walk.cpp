// Fuzz target: the writer's walk of an old tag, with the input as the old
// file. The new tag it builds must be a valid 2.3 tag that reads back as the
// store's twelve texts, whatever the old tag held.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/tags/id3v2_reader.h"
#include "engine/tags/id3v2_store.h"
#include "engine/tags/id3v2_writer.h"
#include "platform/byte_io.h"

namespace {

using namespace vek::tags;

class MemorySink final : public ByteSink {
 public:
  bool append(std::span<const uint8_t> bytes) override {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<uint8_t> out;
};

const Id3v2Store& storeOfTexts() {
  static const Id3v2Store store = [] {
    Id3v2Store s;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // Empty, ISO-8859-1 (written as encoding 0) and CJK (written as UTF-16)
      // texts, in the default UTF-8 code page.
      const std::string text = i % 3 == 0   ? std::string()
                               : i % 3 == 1 ? "text \xC3\xA9 " + std::to_string(i)
                                            : "text \xE6\x9D\xB1 " + std::to_string(i);
      storeText(s.entries[i], text);
    }
    return s;
  }();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Id3v2Store& store = storeOfTexts();
  TagHeader header;
  if (parseHeader({data, size}, size, header) != HeaderStatus::Ok) return 0;
  std::vector<uint8_t> oldTag(data, data + header.length);
  TagFrames frames;
  if (!openFrames(header, oldTag, frames)) return 0;

  MemorySink sink;
  if (appendFrames(&frames, static_cast<int64_t>(size), store, sink) != WalkEnd::Done) return 0;

  std::vector<uint8_t> tag;
  vek::platform::ByteWriter w(tag);
  w.putText("ID3");
  w.putU8(3);
  w.putU8(0);
  w.putU8(0);
  if (!w.putSynchsafe28(static_cast<uint32_t>(sink.out.size() + 10))) return 0;  // beyond any tag's size
  w.putBytes(sink.out);
  w.putZeros(10);

  Id3v2Texts texts;
  if (parseId3v2(tag, tag.size(), texts) != kV2Read) std::abort();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!texts[i] || *texts[i] != textOf(store.entries[i])) std::abort();
  }
  return 0;
}
