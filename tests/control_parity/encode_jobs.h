// The jobs of the byte differential, as the Linux test writes them for the
// Windows program: one MP3Encode a line, its seven arguments separated by
// tabs (Inputfile, OutPutFile, Bitrate, StereoMode, MP3Quality, VBR,
// VBRMaxBitrate), the names in the Windows form.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vek::parity {

inline std::vector<std::vector<std::string>> parseEncodeJobs(const std::string& text) {
  std::vector<std::vector<std::string>> jobs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> args;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      args.push_back(line.substr(from, tab - from));
    }
    args.push_back(line.substr(from));
    jobs.push_back(std::move(args));
  }
  return jobs;
}

}  // namespace vek::parity
