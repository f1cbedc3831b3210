// Room for vek's own temporary copies (a converted input, standard input):
// their size is known from the source before a byte is written, so a copy
// that cannot fit is refused at once instead of filling the file system
// and failing at its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

// Nullopt when `bytes` fit in what the file system of `folder` has free for
// an unprivileged user (or when that cannot be told); else the line that
// says they do not: `what` ("the 16-bit copy of 'x.flac'") needs so much in
// `shownFolder`, what there is, and what to do.
std::optional<std::string> roomShortfall(const std::string& folder, uint64_t bytes, const std::string& what,
                                         const std::string& shownFolder);

}  // namespace vek::cli
