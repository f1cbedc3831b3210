// See encode_report.h.
#include "cli/report/encode_report.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace vek::cli {

namespace {

// Three decimals are plenty for seconds and speeds, and keep lines short.
double rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace

std::string jsonLine(const FileResult& r) {
  nlohmann::ordered_json j;
  j["input"] = r.input;
  j["output"] = r.output;
  j["audio_seconds"] = r.audioSeconds ? nlohmann::ordered_json(rounded(*r.audioSeconds)) : nullptr;
  j["wall_seconds"] = rounded(r.wallSeconds);
  if (r.audioSeconds && r.wallSeconds > 0) {
    j["speed"] = rounded(*r.audioSeconds / r.wallSeconds);
  } else {
    j["speed"] = nullptr;
  }
  j["code"] = r.code;
  j["message"] = r.message;
  // Names that are not UTF-8 are shown with replacement characters rather
  // than ending the run with an exception.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vek::cli
