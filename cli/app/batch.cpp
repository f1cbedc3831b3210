// See batch.h.
#include "cli/app/batch.h"

#include <filesystem>
#include <map>

#include "cli/terminal/progress.h"

namespace vek::cli {

// Works out where each input is written, then runs the jobs within a limit and sums up the
// results. The scheduler has no loop of its own: begin() fills the free slots, and each accepted
// finished() call frees one and starts the next job. An outcome stays empty until its job ends,
// and the counts rest on that.
std::variant<std::vector<std::string>, std::string> batchOutputs(const std::vector<std::string>& inputs,
                                                                 const std::string& outputDir,
                                                                 const std::vector<std::string>& subfolders) {
  std::vector<std::string> outputs;
  std::map<std::string, std::string> taken;  // output -> the input that writes it
  std::filesystem::path dir(outputDir);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    const std::filesystem::path folder = i < subfolders.size() ? dir / subfolders[i] : dir;
    std::filesystem::path name = std::filesystem::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      return "'" + input + "' does not name a file";
    }
    // Only the last extension goes: "a.b.wav" gives "a.b.mp3", and "a.wav" and "a.flac" in one
    // folder collide below.
    std::string output = outputDir.empty() ? std::filesystem::path(input).replace_extension(".mp3").string()
                                           : (folder / name.replace_extension(".mp3")).lexically_normal().string();
    auto [it, fresh] = taken.emplace(output, input);
    if (!fresh) {
      return "'" + it->second + "' and '" + input + "' would both be written to '" + output +
             "'; encode them in two runs with different output folders";
    }
    outputs.push_back(output);
  }
  return outputs;
}

// A limit of 0 would start nothing and leave done() false while jobs remain, so it counts as 1.
BatchScheduler::BatchScheduler(std::size_t count, std::size_t parallel, StartFn start)
    : count_(count), parallel_(parallel == 0 ? 1 : parallel), start_(std::move(start)), outcomes_(count) {}

void BatchScheduler::begin() { fill(); }

void BatchScheduler::fill() {
  // A job may end inside its own start; the loop that is already filling
  // then starts the next one, instead of a nested call.
  if (filling_) return;
  filling_ = true;
  while (!stopped_ && running_ < parallel_ && next_ < count_) {
    std::size_t index = next_++;
    // Counted before start_, since a job that ends inside it calls finished(), which takes one off
    // running_.
    ++running_;
    start_(index);
  }
  filling_ = false;
}

void BatchScheduler::finished(std::size_t index, JobOutcome outcome) {
  // A second report for one job is dropped, as it would free a slot twice and let more than
  // parallel_ jobs run.
  if (index >= count_ || outcomes_[index]) return;
  outcomes_[index] = std::move(outcome);
  --running_;
  fill();
}

void BatchScheduler::stopStarting() { stopped_ = true; }

std::size_t BatchScheduler::succeeded() const {
  std::size_t n = 0;
  for (const auto& o : outcomes_) n += o && o->code == 0;
  return n;
}

std::size_t BatchScheduler::failed() const {
  std::size_t n = 0;
  for (const auto& o : outcomes_) n += o && o->code != 0;
  return n;
}

std::string batchSummary(const BatchScheduler& s, std::size_t count, double seconds) {
  std::string text = std::to_string(count) + (count == 1 ? " file: " : " files: ") + std::to_string(s.succeeded()) +
                     " encoded, " + std::to_string(s.failed()) + " failed";
  // After a stop with 5 of 8 jobs started, this adds ", 3 not started".
  if (s.notStarted() > 0) text += ", " + std::to_string(s.notStarted()) + " not started";
  return text + " in " + formatElapsed(seconds);
}

}  // namespace vek::cli
