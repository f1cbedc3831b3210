// VekEncode::Impl: the state behind a control and its steps, on a
// HostLink. The 14 methods are VekEncode's own (encode_control.cpp defines
// them on this state), so they are declared once, in the public header.
//
// The public constructor puts a control on the real host objects
// (vek_encode.cpp); tests make one on a recording link through ControlAccess.
// Impl owns the poll timer Timer1 and LastProgress and raises the four events
// to the host's sink.
//
// Fixed names: Timer1, LastProgress, RaiseResultCode and the engine link's
// CallWindow, CallWindowLONG and CallWindow2 keep the names the control's
// description gives them; the rest is lowerCamelCase.
//
// Choices made here:
// - A failure raised by the host objects during a tick (deployment, loading,
//   the bridge) cannot reach the host as a failed call: the tick stops
//   polling, disables Timer1, sets LastProgress to -1 and reports the error
//   through ErrorCode with its number and text, then raises Finished, so the
//   host is never left waiting for the end of a job.
// - Destruction during a job cancels the job and waits for it, unloads the
//   engine library and delivers no event; when the encoder host cannot be
//   brought up at that point the cancel is still sent, and the library is
//   unloaded only after a cancel went through (a running job's code must not
//   be unmapped under it). Destruction never throws.
// - The control may be destroyed from inside one of its own event handlers:
//   nothing is raised or touched after that.
// - A tick disables Timer1 at the end of a job only when no new job was
//   started from the ErrorCode handler; otherwise that new job would never be
//   polled and its end never reported.
// - File names the ANSI code page cannot express (a single-byte page that
//   lacks one of their characters) are refused, never sent with '?' in
//   place of the character: MP3Encode raises 104 ("Cannot create the
//   destination mp3 file") for such an output and 5 for such an input; a
//   tag method returns its result for a file that cannot be opened (1, or 5
//   for writing and removing the ID3v2 tag) without asking the engine.
// - Read_ID3_v2_tag: a reported field size whose size + 10 does not fit in 32
//   bits raises error 6 "Overflow"; a size below -10 (no buffer length fits)
//   raises error 5 "Invalid procedure call or argument".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vek/VekEncode.h>

#include "control/host_link.h"
#include "control/poll_timer.h"

namespace vek {
namespace control {
inline constexpr unsigned kPollIntervalMs = 250;
}

class VekEncode::Impl {
 public:
  Impl(std::unique_ptr<control::HostLink> link, VekEncodeEvents* events);
  // Cancels a running job and unloads the engine (see above); never throws.
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void bringUp(bool withEncoder);
  int32_t sendBlank(const char* command);
  // Fetches a text field into `into` through a buffer of `blanks` blanks.
  void fetch(const char* field, std::string& into, int32_t blanks, int32_t number = 0);
  int32_t sendText(const char* command, const std::string& text);
  int32_t sendNumber(const char* command, int32_t value);
  void startPolling();

  // Each raise returns false when the handler destroyed the control.
  bool RaiseResultCode(int32_t code);
  bool raiseErrorCode(int32_t number, const std::string& description);
  bool raiseFinished();
  bool raiseProgress(int32_t& progress);
  bool raiseGenre(bool clear, const std::string& genre);

  // The tick handler of Timer1; the timer calls it every 250 ms while enabled.
  void tick();

  bool timerEnabled() const { return Timer1_.enabled(); }
  int32_t lastProgress() const { return LastProgress_; }
  control::HostLink& link() { return *link_; }
  control::PollTimer& timer() { return Timer1_; }
  bool deployed() const { return deployed_; }

  // The settings of setVbrQuality and the like, at the engine's defaults.
  // Sent with MP3Encode only once a host has set one, so a host that never
  // does makes exactly the calls it always made.
  struct EncoderKnobs {
    int32_t vbrQuality = 0;
    int32_t abrBitrate = 0;
    int32_t lameQuality = -1;
    int32_t outputSampleRate = 0;
    bool touched = false;
  };
  EncoderKnobs& knobs() { return knobs_; }

 private:
  using Life = std::weak_ptr<const char>;

  void failTick(int32_t number, const std::string& description);
  static void onTick(void* self);

  std::unique_ptr<control::HostLink> link_;
  VekEncodeEvents* events_;
  control::PollTimer Timer1_;
  int32_t LastProgress_ = 0;
  EncoderKnobs knobs_;
  // Counts successful MP3Encode calls, to see one made from an event handler.
  uint64_t jobsStarted_ = 0;
  // Set once the engine host has deployed and loaded the engine.
  bool deployed_ = false;
  // Expires when destruction begins; raisers hold a weak copy.
  std::shared_ptr<const char> life_;
};

namespace control {

// A control on any engine link, and its inside, for the code that makes
// controls (vek_encode.cpp) and for tests.
class ControlAccess {
 public:
  static std::unique_ptr<VekEncode> make(std::unique_ptr<HostLink> link, VekEncodeEvents* events);
  static VekEncode::Impl& impl(VekEncode& control) { return *control.impl_; }
};

}  // namespace control
}  // namespace vek
