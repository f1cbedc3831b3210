// vek batch: many files, N at a time, one control per running job, each
// reported as it ends (the terminal view, or lines), then a summary.
#include "cli/app/commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/app/batch.h"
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

}  // namespace

int runBatch(const BatchRequest& r) {
  auto outputs = batchOutputs(r.inputs, r.outputDir);
  if (auto* problem = std::get_if<std::string>(&outputs)) return usageError("batch", *problem);
  const auto& outputPaths = std::get<std::vector<std::string>>(outputs);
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
