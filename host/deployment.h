// The deployment operations shared by the engine host (MP3Class) and the
// encoder host (MP3Class2): the deployment folder under the user's temporary
// folder, writing a carried library out of the module's resources, checking a
// deployed file against its resource with the system's own checksum, and the
// per-thread module state InstanceCount and DeployFolder.
//
// Strings are the control's UTF-8 strings; they are converted to the ANSI code
// page where they are handed to the Win32-shaped services of platform/.
//
// Deployment rules that go beyond the plain write-check-load:
// - The deployment folder must be private (a folder of this user that neither
//   group nor others may write), and so must, in the looser form of
//   platform/folder_trust.h, every folder above it (this user's or root's, not
//   writable by group or others unless sticky). Otherwise Init raises 70 with
//   the folder message and writes and loads nothing: a library that others can
//   replace, or whose folder others can swap, must never be loaded. Every
//   folder level that CreateNewDirectory makes is made with mode 0700.
// - A deployed file is checked and loaded through one descriptor
//   (platform::LibraryFile): opened without following a symlink; a regular
//   file of this user, one link, not writable by group or others; its checksum
//   computed from that descriptor. A file that fails any of this counts as a
//   checksum mismatch: it is deleted and written anew, and the new file is
//   checked the same way, its bytes compared with the resource's. One that
//   still fails is not loaded (5007 from the engine host). So a file that
//   changes between the check and the load (a second build of vek sharing the
//   folder, for one) is never loaded: the engine host loads the descriptor it
//   checked.
// - ExtractRes writes into a fresh temporary file in the target's own folder
//   (GetTempFileNameA, "vek<hex>.tmp"), syncs and closes it, and renames it over
//   the target. So no process ever checks or loads a half-written library, and
//   a file that another process has mapped is replaced, never overwritten in
//   place (on Linux that would crash the other process). On any failure the
//   temporary file is deleted and the target is left as it was.
// - An existing zero-length library file counts as a checksum mismatch: it is
//   deleted and written again (reading it into an array does not fail here).
// - When GetTempPathA fails (or reports more than 255 characters, which the
//   255-character buffer of the lookup cannot take), GetTempPathString gives the
//   empty text and Init raises 70 with "Unable to create the destination folder
//   VekSoftware\": no relative or rooted folder is ever made up in its place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <contract/deployment_names.h>

#include "host/host_environment.h"
#include "platform/library.h"

namespace vek::host {

using contract::kDeployFolderName;
using contract::kEncoderFileName;
inline constexpr int32_t kEngineResource = 1;
inline constexpr int32_t kEncoderResource = 2;

// The number of engine hosts of this thread that have counted themselves and
// have not been released by Deinit.
int32_t InstanceCount();
// The deployment folder path (ending in "VekSoftware\") of this thread, as the
// last full run of an engine host's Init built it; empty before.
const std::string& DeployFolder();

// Fixed names: IsLoaded and Loaded, GetTempPathString, CreateNewDirectory,
// ExtractRes, ExtractResAdler32, Adler32file, Adler32, SetHILOword,
// LibraryPath and InstanceCount (with their parameters, ResNumber, OutFile,
// ...) are the hosts' own names; the rest is lowerCamelCase.
class DeploymentHost {
 public:
  DeploymentHost(const DeploymentHost&) = delete;
  DeploymentHost& operator=(const DeploymentHost&) = delete;

  // Engine host: the library is loaded and interface1 resolved. Encoder host:
  // the file has been checked or written.
  bool IsLoaded() const { return Loaded; }

  // The temporary folder (UTF-8), ending in "\"; empty when GetTempPathA fails.
  std::string GetTempPathString() const;
  // Creates every missing level of the folder (mode 0700) and says whether the
  // folder exists afterwards; false for the empty path.
  bool CreateNewDirectory(const std::string& NewDirectory) const;
  // Writes resource ResNumber to OutFile through a temporary file and a rename;
  // absorbs every failure.
  void ExtractRes(const std::string& OutFile, int32_t ResNumber) const;
  // Adler32 of resource ResNumber; 0 when it cannot be read.
  int32_t ExtractResAdler32(int32_t ResNumber) const;
  // Adler32 of the whole file; raises 5001 when it cannot be read.
  int32_t Adler32file(const std::string& Inputfile) const;
  // The system's checksum (not the published Adler-32): both sums start at 0,
  // moduli 65531 and 32761, each sum reduced only when it exceeds its modulus.
  static int32_t Adler32(std::span<const uint8_t> gData);
  // Low 16 bits from Loword, high 16 bits from the low 16 bits of Hiword.
  static int32_t SetHILOword(int32_t Loword, int32_t Hiword);

  // The full path of this host's deployed file (empty before the first run).
  const std::string& libraryPath() const { return LibraryPath; }
  // 1 once the host has run its first full Init.
  int32_t counted() const { return Counted; }

 protected:
  explicit DeploymentHost(HostEnvironment env);
  ~DeploymentHost() = default;

  // The deployment folder: the temporary folder and "VekSoftware\"; raises 70
  // when there is no temporary folder.
  std::string deploymentFolder() const;
  // Makes sure the file at `path` in `folder` is a copy of `resource`:
  // checks an existing file and rewrites it when it fails, writes a missing
  // one, and returns the checked file held open; a closed one when even the
  // file written anew fails. Raises 70 when the folder cannot be made or may
  // not be used, 5001 when the existing file cannot be opened or read.
  platform::LibraryFile placeFile(const std::string& folder, const std::string& path, int32_t resource) const;

  // Whether the file passed its checks and its bytes, read through its
  // descriptor, have the checksum of `resource`: the check of a file that was
  // there. (A file equal to the resource byte for byte passes without the
  // sums being made.) Raises 5001 when they cannot be read.
  bool holdsResource(const platform::LibraryFile& file, int32_t resource) const;
  // Whether `bytes` are those of `resource`; false when it cannot be had.
  bool sameAsResource(std::span<const uint8_t> bytes, int32_t resource) const;
  // Whether the file passed its checks and its bytes are those of `resource`:
  // the check of a file just written (comparing bytes is both stricter and
  // cheaper than two checksums). Raises 5001 when they cannot be read.
  bool isCopyOf(const platform::LibraryFile& file, int32_t resource) const;
  // The file's bytes read through its descriptor; raises 5001 on failure.
  std::vector<uint8_t> checkedBytes(const platform::LibraryFile& file) const;

  static void setDeployFolder(const std::string& folder);
  static void addToInstanceCount(int32_t delta);

  HostEnvironment env_;
  int32_t Counted = 0;
  std::string LibraryPath;
  bool Loaded = false;
};

}  // namespace vek::host
