// The twelve ID3v2 fields that the tag engine manages, and the frames that
// carry them: one table that drives the store's order, the from-scratch frame
// order of the writer, the fixed body prefix of each frame and its flags.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vek::tags {

// Store order: the order in which the control sets and fetches the fields.
enum class Field : uint8_t {
  Composer,
  OriginalArtist,
  Copyright,
  URL,
  EncodedBy,
  Comment,
  Genre,
  Year,
  Album,
  Artist,
  Title,
  Track,
};
inline constexpr std::size_t kFieldCount = 12;

// How a frame body holds its text.
enum class Payload : uint8_t {
  Text,     // encoding byte, text
  UserUrl,  // encoding byte, description ending in 0x00, URL
  Comment,  // encoding byte, 3-byte language, description ending in 0x00, text
};

struct ManagedFrame {
  std::string_view id;
  Field field;
  Payload payload;
  uint8_t statusFlags;  // first flags byte as written
};

// From-scratch order: the order in which a new tag holds the frames. "TENC"
// carries the file-alter-preservation bit: an encoder's name is wrong once
// the audio is altered.
inline constexpr std::array<ManagedFrame, kFieldCount> kManagedFrames = {{
    {"TENC", Field::EncodedBy, Payload::Text, 0x40},
    {"WXXX", Field::URL, Payload::UserUrl, 0x00},
    {"TCOP", Field::Copyright, Payload::Text, 0x00},
    {"TOPE", Field::OriginalArtist, Payload::Text, 0x00},
    {"TCOM", Field::Composer, Payload::Text, 0x00},
    {"TCON", Field::Genre, Payload::Text, 0x00},
    {"TRCK", Field::Track, Payload::Text, 0x00},
    {"COMM", Field::Comment, Payload::Comment, 0x00},
    {"TYER", Field::Year, Payload::Text, 0x00},
    {"TALB", Field::Album, Payload::Text, 0x00},
    {"TPE1", Field::Artist, Payload::Text, 0x00},
    {"TIT2", Field::Title, Payload::Text, 0x00},
}};

// The fixed start of a body as written for ISO-8859-1 text: encoding 0x00,
// and for the user URL an empty description, for the comment a language of
// three 0x00 bytes and an empty description.
inline constexpr uint8_t kZeroPrefix[5] = {0, 0, 0, 0, 0};

constexpr std::span<const uint8_t> bodyPrefix(Payload payload) {
  constexpr const uint8_t* kPrefix = kZeroPrefix;
  switch (payload) {
    case Payload::Text: return {kPrefix, 1};
    case Payload::UserUrl: return {kPrefix, 2};
    case Payload::Comment: return {kPrefix, 5};
  }
  return {kPrefix, 1};
}

// The managed frame with this id, or nullptr.
constexpr const ManagedFrame* findManaged(std::span<const uint8_t, 4> id) {
  for (const auto& frame : kManagedFrames) {
    if (frame.id[0] == id[0] && frame.id[1] == id[1] && frame.id[2] == id[2] && frame.id[3] == id[3]) {
      return &frame;
    }
  }
  return nullptr;
}

constexpr const ManagedFrame& managedFrameOf(Field field) {
  for (const auto& frame : kManagedFrames) {
    if (frame.field == field) return frame;
  }
  return kManagedFrames[0];
}

}  // namespace vek::tags
