// The files of a `vek batch`: those named, and with -r the audio files in
// the folders named, each with the place of its folder in the tree.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace vek::cli {

struct BatchInputs {
  std::vector<std::string> files;
  // For each file, its folder below the folder it was found in ("" for a
  // file named itself): under -o the tree is kept.
  std::vector<std::string> subfolders;
};

// Each file as given; with `recursive`, each folder's audio files (by their
// extension: WAV, AIFF, FLAC, Ogg, ...), the whole tree, in name order. A
// folder without `recursive` is refused with a message, as is a folder that
// cannot be read.
std::variant<BatchInputs, std::string> batchInputs(const std::vector<std::string>& given, bool recursive);

}  // namespace vek::cli
