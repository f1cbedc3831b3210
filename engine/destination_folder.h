// The encode job's output side: splitting the output path into folder and
// file name, and preparing the folder (absolute, no forbidden characters,
// every missing level created, and proven to accept a new file).
//
// Paths are Windows paths in the ANSI code page; only the backslash separates
// levels here, and a forward slash is a forbidden character of the folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::engine {

// Output paths of this many characters or more do not fit the split's work
// area (MAX_PATH); the job refuses them as an unpreparable folder.
inline constexpr size_t kMaxOutputPath = 260;

struct OutputPathParts {
  std::string folder;    // up to and including the last backslash
  std::string fileName;  // after the last backslash; empty when the path ends with one
};

// An empty path gives two empty parts; a path without a backslash an empty
// folder and the whole path as the file name.
OutputPathParts SplitOutputPath(std::string_view outputPath);

// 0 when the folder exists at the end (created now or earlier) and a new file
// can be created in it; non-zero otherwise. Levels created before a failure
// stay; nothing is ever removed.
int32_t PrepareFolder(std::string_view folder);

// The two predicates of PrepareFolder. Both answer no for a path shorter than
// 2 characters, for one that is neither a network path (\\...) nor a drive
// path (X:...), and when the file system reports no attributes for it.
bool isDirectoryPath(std::string_view path);
bool isNonDirectoryPath(std::string_view path);

// Creates and deletes a "vek*.tmp" file in the folder; true when it could be
// created.
bool folderAcceptsNewFile(std::string_view folder);

}  // namespace vek::engine
