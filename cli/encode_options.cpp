// See encode_options.h.
#include "cli/encode_options.h"

#include <vek/id3_genres.h>

#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>

namespace vek::cli {

void addEncodeExtras(CLI::App& cmd, EncodeExtras& extras) {
  addTagFieldOptions(cmd, extras.tags, "Tags (written after the encode)");
  cmd.add_flag("--v1", extras.onlyV1, "write only the ID3v1 tag (default: both kinds)")
      ->group("Tags (written after the encode)");
  cmd.add_flag("--v2", extras.onlyV2, "write only the ID3v2 tag (default: both kinds)")
      ->group("Tags (written after the encode)");
  // The "!" makes the second name a negated flag: it stores false in the same variable, so neither
  // name touches the default when absent.
  cmd.add_flag("--tags-from-input,!--no-tags-from-input", extras.tagsFromInput,
               "carry the title, artist, album, date, comment, track and genre of the source "
               "(FLAC, Ogg, AIFF, WAV LIST/INFO) over; options given here win (default: on)")
      ->group("Tags (written after the encode)");
  cmd.add_flag("--json", extras.json,
               "print one JSON object per finished file on stdout (input, output, audio_seconds, "
               "wall_seconds, speed, code, message)");
}

std::optional<std::string> checkEncodeExtras(const EncodeExtras& e) {
  if (!e.writeV2() && e.tags.hasV2OnlyField()) {
    return "--composer, --original-artist, --copyright, --url and --encoded-by exist only in "
           "ID3v2 tags: drop --v1, or add --v2";
  }
  if (e.writeV1() && e.tags.track && !parseV1Track(*e.tags.track)) {
    return "--track '" + *e.tags.track +
           "': an ID3v1 track is a number from 0 to 255 (\"3\" or \"3/12\"); give --v2 to write "
           "other text to the ID3v2 tag only";
  }
  // An empty genre skips this check. Only text made of digits alone is judged here, as a number; a
  // genre name passes through unexamined.
  if (e.writeV1() && e.tags.genre && !e.tags.genre->empty()) {
    const std::string& g = *e.tags.genre;
    if (g.find_first_not_of("0123456789") == std::string::npos) {
      int value = 0;
      auto [p, ec] = std::from_chars(g.data(), g.data() + g.size(), value);
      // The error code must be tested as well as the value: digits too many for an int leave
      // `value` at 0, which would otherwise look like a valid genre.
      if (ec != std::errc() || value > kNoGenre) {
        return "--genre " + g + ": ID3v1 genre numbers go from 0 to " + std::to_string(kNoGenre) +
               " (vek genres lists them)";
      }
    }
  }
  return std::nullopt;
}

std::string defaultOutput(const std::string& input) {
  if (input == "-") return "-";
  std::filesystem::path path(input);
  // "dir/" or "." have no file name to give the MP3: keep the path, and the
  // control refuses it as it refuses such an output.
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..") return input;
  // Only the last extension is replaced: "a/b.c.flac" gives "a/b.c.mp3", and "song" without one
  // gives "song.mp3". The folder part stays, so the MP3 lands beside its source.
  return path.replace_extension(".mp3").string();
}

}  // namespace vek::cli
