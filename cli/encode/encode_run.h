// One encode through its own control: starts it, steers it, and reports its
// progress and its end from the main loop. (The engine's worker that does the
// encoding is its EncodeJob; this is vek's side of one request.)
//
// Fixed names: the event handlers ErrorCode, Finished and Progress and their
// parameters are the control's; the rest is lowerCamelCase.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <vek/VekEncode.h>

#include "cli/core/encode_settings.h"
#include "cli/core/job_outcome.h"

namespace vek::cli {

class EncodeRun : private vek::VekEncodeEvents {
 public:
  using ProgressFn = std::function<void(int percent)>;
  using EndFn = std::function<void(const JobOutcome&)>;

  // Paths in the control's Windows form. `onEnd` runs once, from the main
  // loop and never from inside a control call, so it may destroy the job.
  EncodeRun(std::string input, std::string output, EncodeSettings settings, ProgressFn onProgress, EndFn onEnd);
  ~EncodeRun() override;
  EncodeRun(const EncodeRun&) = delete;
  EncodeRun& operator=(const EncodeRun&) = delete;

  // Sets the priority and starts the encode. A refused request (the
  // control's ErrorCode during MP3Encode) or a raised ControlError ends the
  // job with that number and message.
  void start();
  void setPaused(bool paused);
  // Returns when the encode has stopped; its end (112, "User abort") follows
  // from the next timer tick.
  void cancel();
  bool ended() const { return ended_; }

 private:
  // setVbrQuality and the like, for the settings given.
  void applyLameSettings();
  void ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) override;
  void Finished() override;
  void Progress(int32_t& ProgressAsLong) override;

  void endWith(JobOutcome outcome);
  static int deliverEnd(void* self);

  std::string input_, output_;
  EncodeSettings settings_;
  ProgressFn onProgress_;
  EndFn onEnd_;
  std::optional<JobOutcome> outcome_;
  bool started_ = false;
  bool ended_ = false;
  unsigned endSource_ = 0;
  // Last, so that it goes first: a control being destroyed cancels its job
  // and delivers no further event.
  vek::VekEncode control_;
};

}  // namespace vek::cli
