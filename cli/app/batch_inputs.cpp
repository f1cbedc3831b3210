// See batch_inputs.h.
#include "cli/app/batch_inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace vek::cli {

namespace {

namespace fs = std::filesystem;

// The extensions of the audio files a folder gives: what libsndfile reads.
// MP3 files are left out, so that a folder's earlier outputs are not taken.
bool isAudioName(const fs::path& name) {
  static const std::set<std::string> kExtensions = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg",
                                                    ".oga", ".opus", ".caf", ".au",   ".snd",  ".w64",  ".rf64"};
  // Lower-casing first makes "Take.WAV" give ".wav", which the set holds. The unsigned char
  // parameter keeps std::tolower defined for bytes above 127.
  std::string ext = name.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return kExtensions.count(ext) > 0;
}

// The audio files under `folder`, sorted, each with its folder below it.
std::variant<BatchInputs, std::string> filesOfFolder(const std::string& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && isAudioName(it->path().filename())) found.push_back(it->path());
  }
  // The iterator was given no option to skip folders it may not open, so one such subfolder
  // refuses the whole tree and drops what was found.
  if (error) return "cannot read the folder '" + folder + "': " + error.message();
  std::sort(found.begin(), found.end());
  BatchInputs inputs;
  for (const fs::path& file : found) {
    inputs.files.push_back(file.string());
    // With folder "music", "music/a/b.wav" gives "a", while a file right inside "music" gives ".",
    // not the empty string.
    inputs.subfolders.push_back(file.parent_path().lexically_relative(folder).lexically_normal().string());
  }
  return inputs;
}

}  // namespace

std::variant<BatchInputs, std::string> batchInputs(const std::vector<std::string>& given, bool recursive) {
  BatchInputs inputs;
  for (const std::string& name : given) {
    std::error_code error;
    // A name that does not exist is not a directory either, so it is kept here as a file.
    if (!fs::is_directory(name, error)) {
      inputs.files.push_back(name);
      inputs.subfolders.emplace_back();
      continue;
    }
    if (!recursive) return "'" + name + "' is a folder: give -r to encode the audio files in it";
    auto tree = filesOfFolder(name);
    if (auto* problem = std::get_if<std::string>(&tree)) return *problem;
    auto& found = std::get<BatchInputs>(tree);
    // Both lists grow by the same number of entries, so index i means the same file in each.
    // Nothing is deduplicated: a file reached twice is listed twice.
    inputs.files.insert(inputs.files.end(), found.files.begin(), found.files.end());
    inputs.subfolders.insert(inputs.subfolders.end(), found.subfolders.begin(), found.subfolders.end());
  }
  return inputs;
}

}  // namespace vek::cli
