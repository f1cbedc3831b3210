// See temp_space.h.
#include "cli/io/temp_space.h"

#include <sys/statvfs.h>

#include <cmath>
#include <cstdio>

namespace vek::cli {

namespace {

// "517 KB", "3.8 MB", "4.1 GB" (units of 1024), rounded up or down.
std::string sizeText(uint64_t bytes, bool roundUp) {
  constexpr uint64_t kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
  // Whole KB below 1 MB: 1025 bytes become "2 KB" rounded up but "1 KB" rounded down.
  if (bytes < kMega) return std::to_string(roundUp ? (bytes + kKilo - 1) / kKilo : bytes / kKilo) + " KB";
  const bool giga = bytes >= kGiga;
  double tenths = static_cast<double>(bytes) * 10 / static_cast<double>(giga ? kGiga : kMega);
  char text[32];
  // Rounding is done on tenths, so the format has nothing left to round: 4,000,000 bytes are 38.1
  // tenths of a MB, giving "3.9 MB" up or "3.8 MB" down.
  std::snprintf(text, sizeof text, "%.1f %s", (roundUp ? std::ceil(tenths) : std::floor(tenths)) / 10,
                giga ? "GB" : "MB");
  return text;
}

}  // namespace

std::optional<std::string> roomShortfall(const std::string& folder, uint64_t bytes, const std::string& what,
                                         const std::string& shownFolder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // Widened before the multiplication, so that a large block count cannot overflow a narrower
  // type.
  const auto available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (bytes <= available) return std::nullopt;
  // The need rounds up and the free space down, so even a shortfall of one byte never shows two
  // equal figures.
  return what + " needs " + sizeText(bytes, true) + " in " + shownFolder + ", whose file system has " +
         sizeText(available, false) + " free: free some space there, or point TMPDIR at a folder with room";
}

}  // namespace vek::cli
