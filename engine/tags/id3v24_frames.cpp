// Rewriting the frames of an ID3v2.4 tag for ID3v2.3 (see id3v24_frames.h).
#include "engine/tags/id3v24_frames.h"

#include <algorithm>
#include <string_view>

#include "engine/tags/text_encoding.h"

namespace vek::tags {
namespace {

// Each frame id is first sorted into a fate, and the conversions for the time and people frames
// then work on the raw frame body. They decode the body to code points, so the same checks serve
// every text encoding, and build new bodies behind a fresh encoding byte. Time conversions depend
// on their input alone, people strings build up in an object across calls, and the left-out ids
// sit in one string shared by the whole process.
constexpr std::string_view kLeftOut[] = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN", "TDRL",
                                         "TDTG", "TMOO", "TPRO", "TSOA", "TSOP", "TSOT", "TSST"};

bool is(std::span<const uint8_t, 4> id, std::string_view name) {
  return std::equal(id.begin(), id.end(), name.begin(), name.end());
}

Frame23 frameOf(std::string_view id, std::vector<uint8_t> body) {
  Frame23 frame;
  std::copy(id.begin(), id.end(), frame.id.begin());
  frame.body = std::move(body);
  return frame;
}

// The characters of a text frame's strings, terminators as U+0000.
std::u32string textOf(std::span<const uint8_t> body) {
  if (body.empty()) return {};
  const uint8_t encoding = body[0];
  const auto rest = body.subspan(1);
  if (isUnicodeEncoding(encoding)) return decodeUnicode(encoding, rest);
  return std::u32string(rest.begin(), rest.end());  // ISO-8859-1, or an unknown encoding taken so
}

// Without a terminator, find gives npos and substr keeps the whole text.
std::u32string firstString(std::span<const uint8_t> body) {
  std::u32string text = textOf(body);
  return text.substr(0, text.find(U'\0'));
}

// The length check comes first, so callers may index below `at + count` once this returns true.
bool digitsAt(std::u32string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return false;
  return std::all_of(text.begin() + at, text.begin() + at + count, [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// The cast keeps only the low 8 bits, so callers pass digits or text that isLatin1 has accepted.
std::vector<uint8_t> latin1Body(std::u32string_view digits) {
  std::vector<uint8_t> body{kLatin1};
  for (char32_t c : digits) body.push_back(static_cast<uint8_t>(c));
  return body;
}

}  // namespace

V24Fate fateIn23(std::span<const uint8_t, 4> id) {
  if (is(id, "TDRC")) return V24Fate::RecordingTime;
  if (is(id, "TDOR")) return V24Fate::OriginalTime;
  if (is(id, "TIPL") || is(id, "TMCL")) return V24Fate::People;
  for (std::string_view name : kLeftOut) {
    if (is(id, name)) return V24Fate::LeaveOut;
  }
  // An id that no rule above names, even an unknown one, is carried.
  return V24Fate::Carry;
}

RecordingTime recordingTimeFrames(std::span<const uint8_t> body) {
  // yyyy-MM-ddTHH:mm: the year at 0, month 5, day 8, hour 11, minute 14.
  const std::u32string text = firstString(body);
  RecordingTime time;
  time.text = toUtf8(text);
  if (!digitsAt(text, 0, 4)) return time;
  time.year.assign(text.begin(), text.begin() + 4);
  const std::u32string_view t = text;
  // The digit checks prove at least 10 characters before t[4] and t[7] are read.
  if (digitsAt(t, 5, 2) && digitsAt(t, 8, 2) && t[4] == U'-' && t[7] == U'-') {
    // Day goes before month: "2004-05-17T09:30" gives TDAT "1705" and then TIME "0930", while
    // "2004-05" gives no frame, only the year.
    time.frames.push_back(frameOf("TDAT", latin1Body(std::u32string(t.substr(8, 2)) + std::u32string(t.substr(5, 2)))));
    if (digitsAt(t, 11, 2) && digitsAt(t, 14, 2) && t[10] == U'T' && t[13] == U':') {
      time.frames.push_back(
          frameOf("TIME", latin1Body(std::u32string(t.substr(11, 2)) + std::u32string(t.substr(14, 2)))));
    }
  }
  return time;
}

std::optional<Frame23> originalYearFrame(std::span<const uint8_t> body) {
  const std::u32string text = firstString(body);
  if (!digitsAt(text, 0, 4)) return std::nullopt;
  return frameOf("TORY", latin1Body(std::u32string_view(text).substr(0, 4)));
}

void InvolvedPeople::add(std::span<const uint8_t> body) {
  // Trailing terminators are stripped and exactly one is put back, so frames join without empty
  // strings between them, whether or not a body ended in a terminator.
  std::u32string text = textOf(body);
  while (!text.empty() && text.back() == U'\0') text.pop_back();
  if (text.empty()) return;
  strings_ += text;
  strings_ += U'\0';
}

std::optional<Frame23> InvolvedPeople::frame() const {
  if (strings_.empty()) return std::nullopt;
  // The last terminator is dropped; those between strings stay as separators.
  const std::u32string_view strings = std::u32string_view(strings_).substr(0, strings_.size() - 1);
  if (isLatin1(strings)) return frameOf("IPLS", latin1Body(strings));
  std::vector<uint8_t> body{kUtf16};
  const auto utf16 = encodeUtf16WithBom(std::u32string(strings));
  body.insert(body.end(), utf16.begin(), utf16.end());
  return frameOf("IPLS", std::move(body));
}

std::string& leftOutFrames() {
  static std::string ids;
  return ids;
}

void noteLeftOut(std::span<const uint8_t, 4> id) {
  std::string& ids = leftOutFrames();
  const std::string name(id.begin(), id.end());
  // Each entry takes 5 places, a 4-character id and a space, so in "TDRL TSOP" the ids start at 0
  // and 5.
  for (std::size_t at = 0; at < ids.size(); at += 5) {
    if (ids.compare(at, 4, name) == 0) return;
  }
  if (!ids.empty()) ids += ' ';
  ids += name;
}

}  // namespace vek::tags
