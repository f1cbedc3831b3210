// The ID3v2 format shared by reading and by the writer's walk (see
// id3v2_format.h).
#include "engine/tags/id3v2_format.h"

#include <algorithm>

#include "engine/tags/text_encoding.h"
#include "platform/byte_io.h"
#include "platform/code_page.h"

namespace vek::tags {
namespace {

using platform::ByteReader;

constexpr uint8_t kUnsync = 0x80, kExtendedHeader = 0x40, kFooter = 0x10;
constexpr uint8_t kDefinedFlags23 = 0xE0, kDefinedFlags24 = 0xF0;

// Frame format flags.
constexpr uint8_t kCompressed23 = 0x80, kEncrypted23 = 0x40, kGrouped23 = 0x20;
constexpr uint8_t kGrouped24 = 0x40, kCompressed24 = 0x08, kEncrypted24 = 0x04, kUnsync24 = 0x02, kDataLength24 = 0x01;

// A 2.4 frame size: synchsafe when its bytes are, plain otherwise.
uint32_t size24(ByteReader& r) {
  ByteReader plain = r;
  const auto synchsafe = r.synchsafe28();
  return synchsafe.clean ? synchsafe.value : plain.u32be();
}

// Whether a body of `size` bytes, starting where `next` stands (a copy of the
// reader just after a frame header), would be followed by another frame
// header (an id and a size that fits), padding, or the end of the frame area.
// Only 2.4 sizes need the question, so the next size is read as a 2.4 one.
bool landsWell(ByteReader next, uint64_t size) {
  if (size > next.remaining()) return false;
  next.skip(static_cast<std::size_t>(size));
  if (next.atEnd() || next.match(std::string_view("\0", 1))) return true;
  if (next.remaining() < kFrameHeaderSize || !isFrameId(next.bytes(4).first<4>())) return false;
  const uint64_t nextSize = size24(next);
  return nextSize <= next.remaining() - 2;  // the two flag bytes still to come
}

// The UTF-8 layout of a body: encoding byte 0x00, the kind's own fixed bytes,
// then its texts as UTF-8, each terminator a single 0x00, so that one walk
// finds the texts of every encoding. ISO-8859-1 texts (encoding 0, an
// unknown encoding byte, and the URL of "WXXX" in every encoding) are
// converted character by character.
std::vector<uint8_t> utf8Layout(Payload payload, std::span<const uint8_t> body) {
  const uint8_t encoding = body[0];
  std::vector<uint8_t> out{0};
  const auto appendLatin1 = [&](std::span<const uint8_t> encoded) {
    std::string utf8;
    for (uint8_t b : encoded) platform::appendUtf8(utf8, b);
    out.insert(out.end(), utf8.begin(), utf8.end());
  };
  const auto appendText = [&](std::span<const uint8_t> encoded) {
    if (!isUnicodeEncoding(encoding)) return appendLatin1(encoded);
    const std::string utf8 = toUtf8(decodeUnicode(encoding, encoded));
    out.insert(out.end(), utf8.begin(), utf8.end());
  };
  switch (payload) {
    case Payload::Text: appendText(body.subspan(1)); break;
    case Payload::Comment:
      if (body.size() < 4) return out;
      out.insert(out.end(), body.begin() + 1, body.begin() + 4);
      appendText(body.subspan(4));
      break;
    case Payload::UserUrl: {
      // The description is in the frame's encoding, the URL always ISO-8859-1.
      const auto rest = body.subspan(1);
      const std::size_t after = afterTerminator(isUnicodeEncoding(encoding) ? encoding : uint8_t{kLatin1}, rest);
      if (after == std::string::npos) {
        appendText(rest);
      } else {
        appendText(rest.first(after));
        appendLatin1(rest.subspan(after));
      }
      break;
    }
  }
  return out;
}

// The bytes from `from` up to the first 0x00 (or the end).
std::string textFrom(std::span<const uint8_t> body, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < body.size() && body[i] != 0; ++i) text.push_back(static_cast<char>(body[i]));
  return text;
}

// The text after the first 0x00 among offsets first..n-2 of the body, "" when
// there is none.
std::string textAfterDescription(std::span<const uint8_t> body, std::size_t first) {
  for (std::size_t k = first; k + 2 <= body.size(); ++k) {
    if (body[k] == 0) return textFrom(body, k + 1);
  }
  return {};
}

std::vector<uint8_t> reencodedTail(uint8_t encoding, std::span<const uint8_t> head, std::span<const uint8_t> text,
                                   std::span<const uint8_t> rawRest) {
  std::vector<uint8_t> out{kUtf16};
  out.insert(out.end(), head.begin(), head.end());
  const auto utf16 = encodeUtf16WithBom(decodeUnicode(encoding, text));
  out.insert(out.end(), utf16.begin(), utf16.end());
  out.insert(out.end(), rawRest.begin(), rawRest.end());
  return out;
}

}  // namespace

HeaderStatus parseHeader(std::span<const uint8_t> start, uint64_t fileLength, TagHeader& header) {
  if (start.size() < kHeaderSize) return HeaderStatus::Absent;
  ByteReader r(start.first(kHeaderSize));
  if (!r.match("ID3")) return HeaderStatus::Absent;
  const uint8_t version = r.u8();
  if (version != 3 && version != 4) return HeaderStatus::Absent;
  r.skip(1);  // revision
  header.version = version;
  header.flags = r.u8();
  const auto size = r.synchsafe28();
  if (!size.clean) return HeaderStatus::BadSize;
  header.size = size.value;
  const bool footer = header.version == 4 && (header.flags & kFooter);
  header.length = kHeaderSize + uint64_t{size.value} + (footer ? kHeaderSize : 0);
  if (header.length > fileLength) return HeaderStatus::BadSize;
  const uint8_t defined = header.version == 3 ? kDefinedFlags23 : kDefinedFlags24;
  if (header.flags & ~defined) return HeaderStatus::BadFlags;
  return HeaderStatus::Ok;
}

std::size_t undoUnsync(std::span<uint8_t> bytes) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[out++] = bytes[i];
    if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
  }
  return out;
}

bool openFrames(const TagHeader& header, std::span<uint8_t> tag, TagFrames& out) {
  std::span<uint8_t> area = tag.subspan(kHeaderSize, header.size);
  out.version = header.version;
  out.unsyncEachFrame = false;
  if (header.flags & kUnsync) {
    if (header.version == 3) {
      area = area.first(undoUnsync(area));
    } else {
      out.unsyncEachFrame = true;
    }
  }
  if (header.flags & kExtendedHeader) {
    if (area.size() < 4) return false;
    ByteReader r(area);
    uint64_t skip;
    if (header.version == 3) {
      skip = 4 + uint64_t{r.u32be()};  // the 2.3 size leaves itself out
    } else {
      const auto size = r.synchsafe28();
      if (!size.clean || size.value < 6) return false;
      skip = size.value;  // the 2.4 size counts itself
    }
    if (skip > area.size()) return false;
    area = area.subspan(static_cast<std::size_t>(skip));
  }
  out.frames = area;
  return true;
}

bool isFrameId(std::span<const uint8_t, 4> id) {
  return std::all_of(id.begin(), id.end(), [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

FrameHeader readFrameHeader(ByteReader& frames, uint8_t version) {
  ByteReader b(frames.bytes(kFrameHeaderSize));
  FrameHeader h;
  const auto id = b.bytes(4);
  std::copy(id.begin(), id.end(), h.id.begin());
  ByteReader sizeBytes = b;
  const uint32_t plain = b.u32be();
  const auto synchsafe = sizeBytes.synchsafe28();
  h.status = b.u8();
  h.format = b.u8();
  h.size = plain;
  if (version == 4 && synchsafe.clean &&
      !(synchsafe.value != plain && !landsWell(frames, synchsafe.value) && landsWell(frames, plain))) {
    h.size = synchsafe.value;
  }
  return h;
}

std::optional<std::span<const uint8_t>> plainBody(const FrameHeader& header, uint8_t version, bool unsyncEachFrame,
                                                  std::span<const uint8_t> body, std::vector<uint8_t>& scratch) {
  const uint8_t f = header.format;
  if (version == 3) {
    if (f & (kCompressed23 | kEncrypted23)) return std::nullopt;
    if (f & kGrouped23) {
      if (body.empty()) return std::nullopt;
      body = body.subspan(1);
    }
    return body;
  }
  if (f & (kCompressed24 | kEncrypted24)) return std::nullopt;
  // 2.4 unsynchronises everything after the frame header, additions included.
  if ((f & kUnsync24) || unsyncEachFrame) {
    scratch.assign(body.begin(), body.end());
    scratch.resize(undoUnsync(scratch));
    body = scratch;
  }
  if (f & kGrouped24) {
    if (body.empty()) return std::nullopt;
    body = body.subspan(1);
  }
  if (f & kDataLength24) {
    if (body.size() < 4) return std::nullopt;
    body = body.subspan(4);
  }
  return body;
}

std::string extractText(Payload payload, std::span<const uint8_t> body) {
  if (body.empty()) return {};
  const std::vector<uint8_t> layout = utf8Layout(payload, body);
  const std::span<const uint8_t> b = layout;
  const std::size_t n = b.size();
  std::string utf8;
  switch (payload) {
    case Payload::Text: utf8 = n <= 1 ? std::string() : textFrom(b, 1); break;
    case Payload::UserUrl: utf8 = n <= 2 ? std::string() : textAfterDescription(b, 1); break;
    case Payload::Comment: utf8 = n <= 5 ? std::string() : textAfterDescription(b, 4); break;
  }
  return platform::toAnsi(utf8);
}

std::vector<uint8_t> managedBody(Payload payload, std::string_view ansiText) {
  const std::u32string text = platform::ansiCharacters(ansiText);
  const auto prefix = bodyPrefix(payload);
  std::vector<uint8_t> body(prefix.begin(), prefix.end());
  if (payload == Payload::UserUrl) {
    const std::string url = percentEncodeBeyondLatin1(text);
    body.insert(body.end(), url.begin(), url.end());
    return body;
  }
  if (isLatin1(text)) {
    for (char32_t c : text) body.push_back(static_cast<uint8_t>(c));
    return body;
  }
  // UTF-16: encoding 1, a comment's language as before, then each string
  // with its own byte order mark; a comment's empty description is one,
  // terminated.
  body[0] = kUtf16;
  if (payload == Payload::Comment) body.pop_back();
  const std::u32string strings = payload == Payload::Comment ? std::u32string(1, U'\0') + text : text;
  const auto utf16 = encodeUtf16WithBom(strings);
  body.insert(body.end(), utf16.begin(), utf16.end());
  return body;
}

std::optional<std::vector<uint8_t>> reencodeFor23(std::span<const uint8_t, 4> id, std::span<const uint8_t> body) {
  if (body.empty() || (body[0] != kUtf16Be && body[0] != kUtf8)) return std::nullopt;
  const uint8_t encoding = body[0];
  const auto rest = body.subspan(1);
  if (id[0] == 'T') return reencodedTail(encoding, {}, rest, {});
  if (id[0] == 'U' && id[1] == 'S' && id[2] == 'L' && id[3] == 'T') {
    if (rest.size() < 3) return std::nullopt;
    return reencodedTail(encoding, rest.first(3), rest.subspan(3), {});
  }
  if (id[0] == 'A' && id[1] == 'P' && id[2] == 'I' && id[3] == 'C') {
    // MIME type (ISO-8859-1, terminated), picture type, description, data.
    const std::size_t afterMime = afterTerminator(kLatin1, rest);
    if (afterMime == std::string::npos || afterMime >= rest.size()) return std::nullopt;
    const auto description = rest.subspan(afterMime + 1);
    const std::size_t afterDescription = afterTerminator(encoding, description);
    if (afterDescription == std::string::npos) return std::nullopt;
    return reencodedTail(encoding, rest.first(afterMime + 1), description.first(afterDescription),
                         description.subspan(afterDescription));
  }
  return std::nullopt;
}

}  // namespace vek::tags
