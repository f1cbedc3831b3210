// The measured causes that vek's hint lines name after a failure, where the
// control's own message points the wrong way or names no path: the lengths
// of the temporary and output paths against the limits the control keeps,
// the free space of the file system, permissions, and a file standing where
// a folder must be. Each looks at the file system as it is when the hint is
// printed; where nothing measured explains the failure, there is no hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::cli {

// For 70 (the deployment folder) and 5007 (a library not loaded, also when
// it could not be written): a line on the temporary folder when $TMPDIR is a
// file, its path is too long for the control, or its file system lacks the
// room for the libraries. nullopt for other numbers or when none of these
// holds.
std::optional<std::string> temporaryFolderCause(int32_t number);

// For 111 (the output folder) and 104 (the output file): a line that names
// the output's folder or file and what is wrong with it. Empty otherwise.
std::string outputCause(int32_t number, const std::string& outputPosix);

// Why a file cannot be opened for reading, as far as it can be seen: it does
// not exist, is a folder or not a regular file, may not be read; or it may be
// read, and what failed was the memory for its tag.
std::string readCause(const std::string& posixPath);

}  // namespace vek::cli
