// `TempFolder` and the temporary file through which "setid3v2" and
// "remove_id3v2_tag" rebuild a target file before it replaces the target
// (replace_file.h), which never leaves the target half written. The
// temporary file is used only through the descriptor it was made with, so
// that a name swapped in a shared folder never brings another file in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vek/result_codes.h>

#include "platform/file.h"

namespace vek::tags {

// Result codes shared by "setid3v2" and "remove_id3v2_tag": vek/result_codes.h
// defines and describes them.
using vek::kV2CopyBackFailed;
using vek::kV2FrameTooLarge;
using vek::kV2HeaderNotWritten;
using vek::kV2NoTempFile;
using vek::kV2OldTagUnreadable;
using vek::kV2ReadOnly;
using vek::kV2TargetUnreadable;
using vek::kV2TempWriteFailed;
using vek::kV2Written;

// The folder of the temporary files, as "definetempfolder" gave it: empty
// when the library is loaded. Kept whole; a folder longer than the system's
// temporary-file naming accepts (246 characters) ends a write with result 2.
extern std::string TempFolder;

// TempFolder without trailing blanks, ending in one backslash (an empty
// folder gives "\").
std::string temporaryFolder();

// The temporary file: made exclusively, used only through `file`, and
// deleted by name when it goes out of scope (only while the name still
// names it: in a folder that others may write, it may not).
class TempFileGuard {
 public:
  TempFileGuard() = default;
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  std::string name;     // empty until the file exists
  platform::File file;  // open for reading and writing on it
};

// Creates the temporary file "vek<hex>.tmp" in temporaryFolder() and keeps it
// open; false when the folder refuses it.
bool makeTempFile(TempFileGuard& temp);

// Saves the target's attributes and makes them normal; gives the saved ones
// back when it goes out of scope, whatever the outcome.
class NormalAttributes {
 public:
  explicit NormalAttributes(std::string_view target);
  ~NormalAttributes();
  NormalAttributes(const NormalAttributes&) = delete;
  NormalAttributes& operator=(const NormalAttributes&) = delete;

 private:
  std::string target_;
  uint32_t saved_;
};

// Where bytes are appended: the temporary file, or memory in tests and fuzz
// targets.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False once any write has failed.
  virtual bool append(std::span<const uint8_t> bytes) = 0;
};

// Appends to an open file through a buffer of 64 KiB: the tag is written as
// many small pieces. Every write is checked; the first failure sticks.
class FileAppender final : public ByteSink {
 public:
  explicit FileAppender(platform::File& file) : file_(file) { buffer_.reserve(kCapacity); }
  bool append(std::span<const uint8_t> bytes) override;
  bool flush();

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;
  platform::File& file_;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
};

// The block in which the audio is copied. 64 KiB rather than a page: with
// 4 KiB blocks the copy alone took 1.6 times as long as two plain copies of a
// 100 MB file (bench/tags), with 64 KiB it takes as long.
inline constexpr std::size_t kCopyBlock = 64 * 1024;

// Copies the target from offset `skip` to its end onto the end of the open
// temporary file in blocks of kCopyBlock bytes; a read error counts as an
// unreadable target. 0, kV2TargetUnreadable or kV2TempWriteFailed.
int32_t appendTargetTail(platform::File& target, int64_t skip, platform::File& temp);

// Copies the temporary file over the target, which `lockedTarget` holds
// open for writing (share_mode.h), and releases the target: 0,
// kV2TempWriteFailed when the temporary file reports a failed write,
// kV2CopyBackFailed when the replace fails.
int32_t replaceTarget(platform::File& temp, platform::File& lockedTarget, std::string_view target);

// True when the path names something with the read-only attribute.
bool isReadOnly(std::string_view path);

}  // namespace vek::tags
