// Win32 constants that the rest of the system speaks, with their Windows values.
#pragma once

#include <cstdint>

namespace vek::platform {

inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x01;

// MAX_PATH: a Windows path of at most 259 characters plus its terminator.
inline constexpr int kMaxPath = 260;

}  // namespace vek::platform
