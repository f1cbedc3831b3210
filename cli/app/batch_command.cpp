// vek batch: many files, N at a time, one control per running job, each
// reported as it ends (the terminal view, or lines), then a summary.
#include "cli/app/commands.h"

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "cli/app/batch.h"
#include "cli/app/batch_inputs.h"
#include "cli/app/batch_run.h"
#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/encode/encode_flow.h"

namespace vek::cli {

namespace {

// The Windows forms of the batch's outputs, after every path was checked;
// nullopt when one was refused (printed).
std::optional<std::vector<std::string>> batchTargets(const BatchRequest& r, const std::vector<std::string>& outputs) {
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) {
    if (!windowsPath("batch", r.inputs[i])) return std::nullopt;
    auto output = windowsPath("batch", outputs[i]);
    if (!output) return std::nullopt;
    targets.push_back(*output);
  }
  return targets;
}

// -o names a folder, or one the control creates: the nearest part of it
// that exists must be a folder. Checked before any file is encoded, since
// each file would be encoded in full and only then fail to be written.
bool outputFolderRefused(const std::string& outputDir) {
  if (outputDir.empty()) return false;
  std::filesystem::path part(outputDir);
  std::error_code error;
  while (!part.empty() && !std::filesystem::exists(part, error)) part = part.parent_path();
  if (part.empty() || std::filesystem::is_directory(part, error)) return false;
  std::cerr << "vek: batch: cannot write to the folder '" << outputDir << "': '" << part.string()
            << "' is a file, not a folder\n";
  return true;
}

// -n: the request without the files whose output exists, each listed.
BatchRequest withoutExisting(const BatchRequest& r, std::vector<std::string>& outputs) {
  BatchRequest kept = r;
  kept.inputs.clear();
  std::vector<std::string> keptOutputs;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) {
    if (skippedExisting("batch", outputs[i])) continue;
    kept.inputs.push_back(r.inputs[i]);
    keptOutputs.push_back(outputs[i]);
  }
  outputs = std::move(keptOutputs);
  return kept;
}

}  // namespace

int runBatch(const BatchRequest& asked) {
  auto expanded = batchInputs(asked.inputs, asked.recursive);
  if (auto* problem = std::get_if<std::string>(&expanded)) return usageError("batch", *problem);
  BatchRequest given = asked;
  given.inputs = std::get<BatchInputs>(expanded).files;
  if (given.inputs.empty()) return usageError("batch", "the folders given hold no audio files");
  auto outputs = batchOutputs(given.inputs, given.outputDir, std::get<BatchInputs>(expanded).subfolders);
  if (auto* problem = std::get_if<std::string>(&outputs)) return usageError("batch", *problem);
  auto& outputPaths = std::get<std::vector<std::string>>(outputs);
  if (outputFolderRefused(given.outputDir)) return kExitFailed;
  const BatchRequest r = given.noClobber ? withoutExisting(given, outputPaths) : given;
  if (r.inputs.empty()) return kExitSuccess;
  std::optional<std::vector<std::string>> targets = batchTargets(r, outputPaths);
  if (!targets) return kExitUsage;
  // Inputs of any kind, tags at encode time, --json and the terminal view:
  // cli/encode/encode_flow.h, cli/terminal/batch_view.h.
  EncodeTagWriter tagWriter(r.extras);
  if (auto problem = tagWriter.check()) return usageError("batch", *problem);
  BatchRun batch(r, outputPaths, std::move(*targets), tagWriter);
  return batch.run();
}

}  // namespace vek::cli
