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
// the output's folder or file and what is wrong with it; for 111 also every
// name of the engine's test file (vek1.tmp to vekFFFF.tmp) taken in the
// folder. For 107 (a write failed): the file-size limit (ulimit -f), or a
// full file system, the output's or the temporary folder's. Empty otherwise.
// `temporary`: the output is vek's own file on its way to standard output.
std::string outputCause(int32_t number, const std::string& outputPosix, bool temporary = false);

// Why an input cannot be opened for reading, where it can be seen: it does
// not exist, is a folder or not a regular file, or may not be read. nullopt
// when none of these holds.
std::optional<std::string> inputCause(const std::string& posixPath);

// Why an existing output cannot be written to as a file: it is a FIFO, a
// device or a socket (a folder is the control's to refuse). nullopt for a
// regular file, a folder or a name that does not exist.
std::optional<std::string> outputKindCause(const std::string& posixPath);

// Why a file cannot be opened for reading, as far as it can be seen: those of
// inputCause, another program writing it; or it may be read, and what failed
// was the memory for its tag.
std::string readCause(const std::string& posixPath);

// A line on the file descriptors when so few are free under the limit of
// `ulimit -n` that opening the files of a command may have failed for want
// of them; empty otherwise.
std::string descriptorCause();

// The step to take after a write into the temporary folder failed with
// `error` (an errno value): make room, or raise the file-size limit.
std::string temporaryWriteStep(int error);

}  // namespace vek::cli
