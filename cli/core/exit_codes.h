// The process exit statuses of vek.
#pragma once

namespace vek::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace vek::cli
