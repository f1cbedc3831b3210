// What one encode is asked to do: the control's settings, and the tags and
// output forms vek adds around the encode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vek/VekEncode.h>

#include "cli/core/tag_edits.h"

namespace vek::cli {

// The settings of one encode, as the control's MP3Encode and
// SelectProcessPriority take them. Words are already checked and in the
// control's exact spelling ("joint", "high", ...).
struct EncodeSettings {
  int32_t bitrate = 128;
  bool vbr = false;
  int32_t vbrMax = 320;
  std::string mode = kStereoModeJoint;
  std::string quality = kQualityNormal;
  std::optional<int32_t> priority;  // 1 idle, 2 normal, 3 high; unset: leave the process as it is
  bool quiet = false;
  bool infoFrame = true;  // an Info frame in front of a constant bit rate output (info_frame_file.h)
  // libmp3lame's own settings (lame's -V, --abr, -q N, --resample); unset or 0
  // leaves the control's defaults, so the job is what MP3Encode alone makes.
  std::optional<int32_t> vbrQuality;   // 0 to 9
  int32_t abrBitrate = 0;              // kbit/s, 8 to 320; 0 off
  std::optional<int32_t> lameQuality;  // 0 to 9, over `quality`
  int32_t outputSampleRate = 0;        // Hz; 0 lets libmp3lame choose

  // Any of libmp3lame's own settings given. Such an encode runs as one job:
  // the segments' joining predicts the stream's rate and shape from the
  // bit rate and VBR alone.
  bool hasLameSettings() const { return vbrQuality || abrBitrate != 0 || lameQuality || outputSampleRate != 0; }
};

// What `encode` and `batch` take beyond the encode settings: tags written
// after a successful encode, and --json (cli/app/encode_options.h).
struct EncodeExtras {
  TagEdits tags;              // from the command line
  bool onlyV1 = false;        // --v1 given
  bool onlyV2 = false;        // --v2 given
  bool tagsFromInput = true;  // --tags-from-input / --no-tags-from-input
  bool json = false;

  // Without --v1 or --v2 both kinds are written.
  bool writeV1() const { return onlyV1 || !onlyV2; }
  bool writeV2() const { return onlyV2 || !onlyV1; }
};

}  // namespace vek::cli
