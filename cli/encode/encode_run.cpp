// See encode_run.h.
#include "cli/encode/encode_run.h"

#include <glib.h>

namespace vek::cli {

EncodeRun::EncodeRun(std::string input, std::string output, EncodeSettings settings, ProgressFn onProgress, EndFn onEnd)
    : input_(std::move(input)),
      output_(std::move(output)),
      settings_(std::move(settings)),
      onProgress_(std::move(onProgress)),
      onEnd_(std::move(onEnd)),
      control_(this) {}

EncodeRun::~EncodeRun() {
  if (endSource_ != 0) g_source_remove(endSource_);
}

void EncodeRun::start() {
  try {
    if (settings_.priority) control_.SelectProcessPriority(*settings_.priority);
    applyLameSettings();
    if (!outcome_) {
      control_.MP3Encode(input_, output_, settings_.bitrate, settings_.mode, settings_.quality, settings_.vbr ? 1 : 0,
                         settings_.vbrMax);
    }
  } catch (const vek::ControlError& e) {
    outcome_ = JobOutcome{e.number(), e.description()};
  }
  // An ErrorCode raised inside those calls refused the request: no Finished
  // follows, so the job ends here.
  if (outcome_) {
    endWith(*outcome_);
    return;
  }
  started_ = true;
}

void EncodeRun::applyLameSettings() {
  if (settings_.vbrQuality) control_.setVbrQuality(*settings_.vbrQuality);
  if (settings_.abrBitrate != 0) control_.setAbrBitrate(settings_.abrBitrate);
  if (settings_.lameQuality) control_.setLameQuality(*settings_.lameQuality);
  if (settings_.outputSampleRate != 0) control_.setOutputSampleRate(settings_.outputSampleRate);
}

void EncodeRun::setPaused(bool paused) {
  if (!started_ || ended_) return;
  try {
    if (paused) {
      control_.MP3EncodePause();
    } else {
      control_.MP3EncodeResume();
    }
  } catch (const vek::ControlError&) {
    // The libraries were loaded when the job started; should that change,
    // the timer reports the failure as the job's end.
  }
}

void EncodeRun::cancel() {
  if (!started_ || ended_) return;
  try {
    control_.MP3EncodeCancel();
  } catch (const vek::ControlError& e) {
    endWith(JobOutcome{e.number(), e.description()});
  }
}

void EncodeRun::ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) {
  if (!outcome_) outcome_ = JobOutcome{ErrorNumber, ErrorDescription};
}

void EncodeRun::Finished() { endWith(outcome_.value_or(JobOutcome{255, "The encode ended without a result"})); }

void EncodeRun::Progress(int32_t& ProgressAsLong) {
  // The 100 after the end belongs to the end, which onEnd reports.
  if (!outcome_ && !ended_ && onProgress_) onProgress_(ProgressAsLong);
}

void EncodeRun::endWith(JobOutcome outcome) {
  if (ended_) return;
  ended_ = true;
  outcome_ = std::move(outcome);
  // From an idle callback: the events arrive inside the control's own timer
  // tick, where destroying the control would pull it out from under itself.
  endSource_ = g_idle_add(&EncodeRun::deliverEnd, this);
}

int EncodeRun::deliverEnd(void* data) {
  auto* self = static_cast<EncodeRun*>(data);
  self->endSource_ = 0;
  // The call may destroy *self: keep what it needs.
  EndFn onEnd = self->onEnd_;
  JobOutcome outcome = *self->outcome_;
  onEnd(outcome);
  return G_SOURCE_REMOVE;
}

}  // namespace vek::cli
