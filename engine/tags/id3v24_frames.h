// What becomes of the frames of an ID3v2.4 tag when the tag is rewritten as
// ID3v2.3: most are carried as they are, a few have a 2.3 form and are
// converted, and those that 2.3 has no form for are left out, since a 2.3
// reader would not know them. Which ones were left out is kept for the
// caller to ask ("v2LeftOutsize" and "v2LeftOut").
//
//   converted   TDRC: its year is the Year field (TYER); its day and month
//               become TDAT (DDMM) and its hour and minute TIME (HHMM)
//               TDOR: its year becomes TORY
//               TIPL and TMCL: their pairs (role or instrument, name)
//               together become one IPLS
//   left out    ASPI EQU2 RVA2 SEEK SIGN TDEN TDRL TDTG TMOO TPRO TSOA TSOP
//               TSOT TSST, and a TDOR without a year
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vek::tags {

enum class V24Fate {
  Carry,  // the same frame exists in 2.3
  RecordingTime,
  OriginalTime,
  People,  // TIPL, TMCL
  LeaveOut,
};

V24Fate fateIn23(std::span<const uint8_t, 4> id);

struct Frame23 {
  std::array<uint8_t, 4> id{};
  std::vector<uint8_t> body;
};

// The digits of a 2.4 timestamp ("yyyy-MM-ddTHH:mm:ss", cut anywhere after
// the year) beyond its year: TDAT when it has a day, TIME when it has a
// minute; both ISO-8859-1. `year` is the timestamp's year, empty when the
// text does not start with one.
struct RecordingTime {
  std::string text;  // the timestamp as it stands, UTF-8
  std::string year;
  std::vector<Frame23> frames;
};
RecordingTime recordingTimeFrames(std::span<const uint8_t> body);

// TORY from a TDOR body; nullopt when its text does not start with a year.
std::optional<Frame23> originalYearFrame(std::span<const uint8_t> body);

// The pairs of TIPL and TMCL frames, gathered into the one IPLS that 2.3
// allows: ISO-8859-1 when every character fits, else UTF-16 with byte order
// mark.
class InvolvedPeople {
 public:
  void add(std::span<const uint8_t> body);
  std::optional<Frame23> frame() const;

 private:
  std::u32string strings_;  // each string followed by U+0000
};

// The ids of the frames the last ID3v2 write left out, each once, in the
// order met, separated by single spaces ("TDRL TSOP"); empty when none.
// Module-wide, as the other tag state; cleared when a write starts.
std::string& leftOutFrames();
void noteLeftOut(std::span<const uint8_t, 4> id);

}  // namespace vek::tags
