// See segment_job.h.
#include "cli/split/segment_job.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace vek::cli {

namespace {

// Names are bytes, not always UTF-8 (a name the system took as it came), and
// JSON strings must be UTF-8: they go as hexadecimal digits.
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The byte is taken as unsigned so that one from 0x80 up shifts to a digit index instead of a
  // negative number: 0xE9 gives 14 and 9, written as "e9".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The inverse of hex(), and as strict: lower-case digits in pairs, or std::invalid_argument, which
// segmentJobFromJson turns into nullopt. Empty text gives an empty name.
std::string unhex(const std::string& digits) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
  };
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of digits");
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // High digit first: "2f" gives 2 * 16 + 15 = 47, the byte '/'.
    out.push_back(static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1])));
  }
  return out;
}

// The integer at `key`, when the line holds one that T can hold: a
// fraction, or a number out of T's range, is no value of this job (nlohmann
// would convert it silently, and a float out of range is undefined).
template <typename T>
T integerAt(const nlohmann::json& j, const char* key) {
  const nlohmann::json& v = j.at(key);
  // This test comes first because is_number_integer() is true for unsigned values too. The parser
  // stores non-negative integers as unsigned, so the second branch sees the negative ones. For
  // uint16_t, 65535 passes, while 65536 and -1 fall through to the throw.
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (v.is_number_integer()) {
    const auto n = v.get<int64_t>();
    if (std::in_range<T>(n)) return static_cast<T>(n);
  }
  throw std::out_of_range(std::string("not an integer that fits: ") + key);
}

}  // namespace

// The keys must match those segmentJobFromJson asks for. Only the four names go through hex(), so
// mode and quality must be valid UTF-8 or dump() throws.
std::string toJsonLine(const SegmentJob& job) {
  const EncodeSettings& s = job.settings;
  nlohmann::json j = {
      {"data_offset", job.source.dataOffset},
      {"sample_frames", job.source.sampleFrames},
      {"channels", job.source.channels},
      {"sample_rate", job.source.sampleRate},
      {"first_sample", job.firstSample},
      {"sample_count", job.sampleCount},
      {"wav", hex(job.wavPath)},
      {"wav_windows", hex(job.wavWindows)},
      {"output", hex(job.outputPath)},
      {"output_windows", hex(job.outputWindows)},
      {"bitrate", s.bitrate},
      {"vbr", s.vbr},
      {"vbr_max", s.vbrMax},
      {"mode", s.mode},
      {"quality", s.quality},
      {"priority", s.priority ? *s.priority : 0},
      {"cut_after_frames", job.cutAfterFrames},
      {"paused", job.paused},
  };
  // dump() without an indent escapes line breaks inside strings, so the one added here is the only
  // one, and the worker can read the job up to it.
  return j.dump() + "\n";
}

// Each key is required: at() throws for a missing one, as get() does for a wrong type, and the
// half-filled job is dropped with the exception.
std::optional<SegmentJob> segmentJobFromJson(const std::string& line) {
  try {
    const nlohmann::json j = nlohmann::json::parse(line);
    SegmentJob job;
    job.source.dataOffset = integerAt<uint64_t>(j, "data_offset");
    job.source.sampleFrames = integerAt<uint64_t>(j, "sample_frames");
    job.source.channels = integerAt<uint16_t>(j, "channels");
    job.source.sampleRate = integerAt<uint32_t>(j, "sample_rate");
    job.firstSample = integerAt<uint64_t>(j, "first_sample");
    job.sampleCount = integerAt<uint64_t>(j, "sample_count");
    job.wavPath = unhex(j.at("wav").get<std::string>());
    job.wavWindows = unhex(j.at("wav_windows").get<std::string>());
    job.outputPath = unhex(j.at("output").get<std::string>());
    job.outputWindows = unhex(j.at("output_windows").get<std::string>());
    EncodeSettings& s = job.settings;
    s.bitrate = integerAt<int32_t>(j, "bitrate");
    s.vbr = j.at("vbr").get<bool>();
    s.vbrMax = integerAt<int32_t>(j, "vbr_max");
    s.mode = j.at("mode").get<std::string>();
    s.quality = j.at("quality").get<std::string>();
    const auto priority = integerAt<int32_t>(j, "priority");
    // 0 on the line stands for "not set", so the optional stays empty; a priority set to 0 arrives
    // as unset too.
    if (priority != 0) s.priority = priority;
    // Not carried on the line: the worker's settings are quiet whatever the parent's say.
    s.quiet = true;
    job.cutAfterFrames = integerAt<uint64_t>(j, "cut_after_frames");
    job.paused = j.at("paused").get<bool>();
    return job;
  } catch (const std::exception&) {  // JSON's own, and unhex's
    return std::nullopt;
  }
}

std::string reportLine(const WorkerReport& r) {
  // A message is one line: the control's texts are, and a stray line break
  // would cut the report.
  std::string message = r.message;
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  switch (r.kind) {
    case WorkerReport::Kind::Progress: return "progress " + std::to_string(r.number) + "\n";
    case WorkerReport::Kind::Cut: return "cut\n";
    // The space after the number stays even when the message is empty, because parseReportLine
    // looks for it to find where the number ends.
    case WorkerReport::Kind::End: return "end " + std::to_string(r.number) + " " + message + "\n";
    case WorkerReport::Kind::Refused: return "refused " + message + "\n";
  }
  return {};
}

// Takes the line without its line break, which the reader strips first; with the break left on,
// "cut" would not match.
std::optional<WorkerReport> parseReportLine(const std::string& line) {
  // The space is part of the comparison, so "progress" alone or a longer word that starts the same
  // way does not match.
  auto word = [&](const std::string& w) { return line.compare(0, w.size() + 1, w + " ") == 0; };
  auto number = [](const std::string& text, int32_t& out) {
    try {
      size_t used = 0;
      // stoi stops quietly at the first character that is no digit, so `used` shows whether the
      // text was a number throughout: "12x" gives 12 with 2 of 3 characters used, and fails. Empty
      // text and overflow throw.
      out = std::stoi(text, &used);
      return used == text.size();
    } catch (const std::exception&) {
      return false;
    }
  };
  WorkerReport r;
  if (line == "cut") {
    r.kind = WorkerReport::Kind::Cut;
    return r;
  }
  if (word("progress")) {
    r.kind = WorkerReport::Kind::Progress;
    // 9 is the length of "progress " with its space; the 4 and 8 below are those of "end " and
    // "refused ".
    if (!number(line.substr(9), r.number)) return std::nullopt;
    return r;
  }
  if (word("end")) {
    r.kind = WorkerReport::Kind::End;
    const std::string rest = line.substr(4);
    const size_t space = rest.find(' ');
    // Only the first space splits: "end 0 all done" gives number 0 and the message "all done".
    if (space == std::string::npos || !number(rest.substr(0, space), r.number)) return std::nullopt;
    r.message = rest.substr(space + 1);
    return r;
  }
  if (word("refused")) {
    r.kind = WorkerReport::Kind::Refused;
    r.message = line.substr(8);
    return r;
  }
  return std::nullopt;
}

}  // namespace vek::cli
