// MP3Class, the engine host: deploys the engine library (resource 1) under a
// file of its own, loads it, resolves interface1, and carries the call bridge
// through which the control sends every command.
//
// File numbers. An engine library copy is named <stem><n>.dll. A new host
// takes, when it first counts itself, the smallest n that no live engine host
// of this process holds, and keeps it until Deinit (or its destruction); the
// numbers are kept in one table for the whole module, under a lock, so hosts on
// different threads never take the same number either. No two live hosts
// therefore share a file or a loaded module, and Deinit of one never frees the
// module under another. InstanceCount is still kept per thread and counts the
// hosts as before; it no longer names the file.
//
// Deinit closes the module exactly as many times as this host opened it (every
// successful load of this host, forced re-runs and retries after a
// missing interface1 included), so the loader never sees a close of a handle
// that is already released.
//
// Loading: Init loads the file through the descriptor that placeFile checked
// (deployment.h), and the module keeps that descriptor open while it is
// loaded, so what runs is what was checked, whatever the name means later. A
// forced re-run that finds the file replaced writes it anew and loads the new
// file as a module of its own; Deinit closes both.
//
// Destruction without Deinit: a host that is still loaded leaves its module
// loaded and its number taken for the rest of the process (a job of the engine
// may still run inside the module; the control deinitialises before it lets a
// host go). A host that is not loaded closes what it opened (a library without
// interface1, in which nothing can run) and gives its number back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/deployment.h"
#include "platform/entry_call.h"
#include "platform/library.h"

namespace vek::host {

// Fixed names: MP3Class, Init and fOrceinit, Deinit, CallWindow,
// CallWindowLONG, CallWindow2 and string11 to string44, LibraryHandle and
// EntryPoint are the host's own; the rest is lowerCamelCase.
class MP3Class : public DeploymentHost {
 public:
  // The control's host: the resources and root name of the module it is
  // linked into.
  MP3Class() : MP3Class(HostEnvironment::thisModule()) {}
  explicit MP3Class(HostEnvironment env);
  ~MP3Class();

  // Deploys, checks and loads the engine library and resolves interface1.
  // With fOrceinit false on a loaded host, returns at once. Raises HostError
  // 70, 5001 or 5007.
  void Init(bool fOrceinit);
  // Unloads the engine library and releases the host's place; a host that is
  // not loaded is left alone. Never raises.
  void Deinit() noexcept;

  // The call bridge. Each raises 5007 when no library is loaded or it has no
  // interface1 (before converting anything), and returns interface1's result
  // unchanged. Texts go to the engine in the ANSI code page, each in a buffer
  // of its own that lives for the one call.
  //
  // Four texts.
  int32_t CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                     const std::string& string44);
  // A text and three numbers (each sign-extended into its word).
  int32_t CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33, int32_t string44);
  // Three texts that the engine may overwrite, and a number. string22 shorter
  // than 299 characters gets 300 zero characters of room first. Afterwards
  // string11, string22 and string33 hold their buffers up to the first zero
  // byte; when the engine left no zero byte in string22's buffer, string22
  // holds the whole buffer, string33 is left as it was, and 5006 is raised.
  int32_t CallWindow2(std::string& string11, std::string& string22, std::string& string33, int32_t string44);

  // What the load gave (nullptr while nothing is loaded).
  platform::ModuleHandle libraryHandle() const { return LibraryHandle; }

 private:
  // interface1, called as the system calls a window procedure
  // (platform/entry_call.h).
  struct EngineEntry {
    void* function;
    int32_t operator()(const char* command, intptr_t arg1, intptr_t arg2, intptr_t arg3) const {
      return platform::callEntry(function, command, arg1, arg2, arg3);
    }
  };

  // Raises 5007 unless the bridge can call interface1.
  EngineEntry entry() const;
  void releaseNumber() noexcept;

  platform::ModuleHandle LibraryHandle = nullptr;
  void* EntryPoint = nullptr;
  int32_t fileNumber_ = 0;                      // 0 while the host holds no number
  std::vector<platform::ModuleHandle> opened_;  // one entry per successful load
};

// The stem of the engine library copies for a module root name:
// "<root>_instance-", preceded by "encode_ocx_" when the root is exactly "vek".
std::string engineFileStem(const std::string& rootName);

}  // namespace vek::host
