// Helpers of the tag tests: commands called the way the engine's entry point
// passes them (numbers sign-extended in the word, texts and buffers as
// pointers), and builders for tag bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tags/tag_commands.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v2_store_order.h"

namespace vek::test {

inline int32_t tagCall(std::string_view keyword, intptr_t arg1 = 0, intptr_t arg2 = 0, intptr_t arg3 = 0) {
  for (const auto& command : tags::tagCommands()) {
    if (command.keyword == keyword) return command.run(arg1, arg2, arg3);
  }
  ADD_FAILURE() << "no tag command " << keyword;
  return INT32_MIN;
}

inline intptr_t textArg(const std::string& text) { return reinterpret_cast<intptr_t>(text.c_str()); }
inline intptr_t numberArg(int32_t number) { return static_cast<intptr_t>(number); }

inline int32_t tagCall(std::string_view keyword, const std::string& text) { return tagCall(keyword, textArg(text)); }

// A fetch command's text, from a buffer of `room` bytes (at least 300, as the
// control's bridge gives).
inline std::string tagFetch(std::string_view keyword, std::size_t room = 300, intptr_t arg3 = 0) {
  std::vector<char> buffer(std::max<std::size_t>(room, 300), '\x7f');
  tagCall(keyword, reinterpret_cast<intptr_t>(buffer.data()), 0, arg3);
  return std::string(buffer.data());
}

// The twelve ID3v2 fields in store order, as the control names them.
inline const std::vector<std::string> kV2Fields(kV2StoreOrder.begin(), kV2StoreOrder.end());

// Fetches one field as the control does: its size, then a buffer of size + 10.
inline std::string fetchV2(const std::string& field) {
  const int32_t size = tagCall("v2" + field + "size");
  return tagFetch("v2" + field, static_cast<std::size_t>(size) + 10);
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

inline Bytes synchsafe(uint32_t v) {
  return {static_cast<uint8_t>((v >> 21) & 0x7F), static_cast<uint8_t>((v >> 14) & 0x7F),
          static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
}

// A 2.3 frame: id, plain size, flags, body.
inline Bytes frame23(const std::string& id, const Bytes& body, uint8_t status = 0, uint8_t format = 0) {
  return bytesOf(id) + be32(static_cast<uint32_t>(body.size())) + Bytes{status, format} + body;
}

// A 2.4 frame: id, synchsafe size, flags, body.
inline Bytes frame24(const std::string& id, const Bytes& body, uint8_t status = 0, uint8_t format = 0) {
  return bytesOf(id) + synchsafe(static_cast<uint32_t>(body.size())) + Bytes{status, format} + body;
}

// A tag: header with a synchsafe size over frames and padding.
inline Bytes tagOf(uint8_t version, const Bytes& frames, std::size_t padding = 0, uint8_t flags = 0) {
  return bytesOf("ID3") + Bytes{version, 0, flags} + synchsafe(static_cast<uint32_t>(frames.size() + padding)) +
         frames + Bytes(padding, 0);
}

// Stand-in audio bytes after a tag.
inline Bytes audioBytes(std::size_t n = 300) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xFF - i * 7);
  b[0] = 0xFF;
  b[1] = 0xFB;
  return b;
}

inline std::string fixturePath(const std::string& name) { return std::string(VEK_TAG_FIXTURES) + "/" + name; }

inline std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace vek::test
