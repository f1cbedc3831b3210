// See encode_options.h.
#include "cli/app/encode_options.h"

#include <CLI/CLI.hpp>

#include <filesystem>

namespace vek::cli {

void addEncodeExtras(CLI::App& cmd, EncodeExtras& extras) {
  addTagFieldOptions(cmd, extras.tags, "Tags (written after the encode)");
  // The two flags are stored apart. writeV1() and writeV2() turn them into the kinds to write, and
  // checkEncodeExtras goes by those.
  cmd.add_flag("--v1", extras.onlyV1, "write only the ID3v1 tag (default: both kinds)")
      ->group("Tags (written after the encode)");
  cmd.add_flag("--v2", extras.onlyV2, "write only the ID3v2 tag (default: both kinds)")
      ->group("Tags (written after the encode)");
  // The "!" makes --no-tags-from-input store false in the same field, so both spellings steer one
  // switch.
  cmd.add_flag("--tags-from-input,!--no-tags-from-input", extras.tagsFromInput,
               "carry the title, artist, album, date, comment, track and genre of the source "
               "(FLAC, Ogg, AIFF, WAV LIST/INFO) over; options given here win (default: on)")
      ->group("Tags (written after the encode)");
  cmd.add_flag("--json", extras.json,
               "print one JSON object per finished file on stdout (input, output, audio_seconds, "
               "wall_seconds, speed, code, message)");
}

std::optional<std::string> checkEncodeExtras(const EncodeExtras& e) {
  return checkTagEdits(e.tags, e.writeV1(), e.writeV2());
}

std::string defaultOutput(const std::string& input) {
  if (input == "-") return "-";
  std::filesystem::path path(input);
  // "dir/" or "." have no file name to give the MP3: keep the path, and the
  // control refuses it as it refuses such an output.
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..") return input;
  // Only the last extension goes: "a.b.wav" gives "a.b.mp3", "song" gives "song.mp3", and ".wav",
  // a hidden name without an extension, gives ".wav.mp3". An input already ending in ".mp3" comes
  // back unchanged, so output and input are then one path.
  return path.replace_extension(".mp3").string();
}

}  // namespace vek::cli
