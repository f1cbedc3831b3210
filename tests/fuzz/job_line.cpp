// Fuzz target: the lines of the split encode's worker protocol, the job a
// worker reads first and the reports it answers with. A job line that parses
// must hold exactly the numbers the line gave, and come back from its own
// writing unchanged, as one line; a report line likewise.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/split/segment_job.h"

namespace {

// The line's number at `key` is `value` itself: an integer, not a fraction,
// and not one that wrapped on its way into the job.
bool holds(const nlohmann::json& line, const char* key, int64_t value) {
  const nlohmann::json& v = line.at(key);
  if (v.is_number_unsigned()) return value >= 0 && v.get<uint64_t>() == static_cast<uint64_t>(value);
  return v.is_number_integer() && v.get<int64_t>() == value;
}

bool holds(const nlohmann::json& line, const char* key, uint64_t value) {
  const nlohmann::json& v = line.at(key);
  if (v.is_number_unsigned()) return v.get<uint64_t>() == value;
  return v.is_number_integer() && v.get<int64_t>() >= 0 && static_cast<uint64_t>(v.get<int64_t>()) == value;
}

void checkNumbers(const std::string& text, const vek::cli::SegmentJob& job) {
  const auto line = nlohmann::json::parse(text);
  const bool all =
      holds(line, "data_offset", job.source.dataOffset) && holds(line, "sample_frames", job.source.sampleFrames) &&
      holds(line, "channels", uint64_t{job.source.channels}) &&
      holds(line, "sample_rate", uint64_t{job.source.sampleRate}) && holds(line, "first_sample", job.firstSample) &&
      holds(line, "sample_count", job.sampleCount) && holds(line, "bitrate", int64_t{job.settings.bitrate}) &&
      holds(line, "vbr_max", int64_t{job.settings.vbrMax}) &&
      holds(line, "priority", int64_t{job.settings.priority.value_or(0)}) &&
      holds(line, "cut_after_frames", job.cutAfterFrames);
  if (!all) std::abort();
}

void checkJob(const std::string& line) {
  const auto job = vek::cli::segmentJobFromJson(line);
  if (!job) return;
  checkNumbers(line, *job);
  const std::string written = vek::cli::toJsonLine(*job);
  if (written.find('\n') != written.size() - 1) std::abort();
  const auto again = vek::cli::segmentJobFromJson(written);
  if (!again || vek::cli::toJsonLine(*again) != written) std::abort();
  if (again->wavPath != job->wavPath || again->outputWindows != job->outputWindows) std::abort();
}

void checkReport(const std::string& line) {
  const auto report = vek::cli::parseReportLine(line);
  if (!report) return;
  const std::string written = vek::cli::reportLine(*report);
  if (written.find('\n') != written.size() - 1) std::abort();
  const auto again = vek::cli::parseReportLine(written.substr(0, written.size() - 1));
  if (!again || again->kind != report->kind || again->number != report->number) std::abort();
  if (vek::cli::reportLine(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  checkJob(line);
  checkReport(line);
  return 0;
}
