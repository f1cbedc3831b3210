// EncodeControl: everything VekEncode does, on an EngineLink.
//
// VekEncode (the public class) is this class on the real host objects; tests
// drive it on a recording link. It owns the poll timer Timer1 and LastProgress
// and raises the four events to the host's sink.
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

#include "control/engine_link.h"
#include "control/main_context.h"

namespace vek::control {

inline constexpr unsigned kPollIntervalMs = 250;

class EncodeControl {
 public:
  EncodeControl(std::unique_ptr<EngineLink> link, VekEncodeEvents* events);
  ~EncodeControl();
  EncodeControl(const EncodeControl&) = delete;
  EncodeControl& operator=(const EncodeControl&) = delete;

  void MP3EncodePause();
  void MP3EncodeResume();
  void MP3EncodeCancel();
  void MP3Encode(const std::string& Inputfile, const std::string& OutPutFile, int32_t Bitrate,
                 const std::string& StereoMode, const std::string& MP3Quality, int32_t VBR,
                 int32_t VBRMaxBitrate);
  void About();
  std::string ControlName();
  void SelectProcessPriority(int32_t NewLevel);

  int32_t Read_ID3_v1_tag(const std::string& filename, int32_t& Track, std::string& Title,
                          std::string& Artist, std::string& Album, std::string& Year, int32_t& Genre,
                          std::string& Comment);
  void Generate_ID3v1Genre();
  int32_t Write_ID3_v1_tag(const std::string& filename, int32_t Track, const std::string& Title,
                           const std::string& Artist, const std::string& Album, const std::string& Year,
                           int32_t Genre, const std::string& Comment);
  int32_t Remove_ID3V1_tag(const std::string& filename);
  int32_t Read_ID3_v2_tag(const std::string& filename, std::string& Track, std::string& Title,
                          std::string& Artist, std::string& Album, std::string& Year, std::string& Genre,
                          std::string& Comment, std::string& EncodedBy, std::string& URL,
                          std::string& Copyright, std::string& OriginalArtist, std::string& Composer);
  int32_t Write_ID3_v2_tag(const std::string& filename, const std::string& Track, const std::string& Title,
                           const std::string& Artist, const std::string& Album, const std::string& Year,
                           const std::string& Genre, const std::string& Comment,
                           const std::string& EncodedBy, const std::string& URL,
                           const std::string& Copyright, const std::string& OriginalArtist,
                           const std::string& Composer);
  int32_t Remove_ID3V2_tag(const std::string& filename);

  // The tick handler of Timer1; the timer calls it every 250 ms while enabled.
  void tick();

  bool timerEnabled() const { return Timer1_.enabled(); }
  int32_t lastProgress() const { return LastProgress_; }

 private:
  using Life = std::weak_ptr<const char>;

  void bringUp(bool withEncoder);
  int32_t sendBlank(const char* command);
  // Fetches a text field into `into` through a buffer of `blanks` blanks.
  void fetch(const char* field, std::string& into, int32_t blanks, int32_t number = 0);
  int32_t sendText(const char* command, const std::string& text);
  int32_t sendNumber(const char* command, int32_t value);

  // Each raise returns false when the handler destroyed the control.
  bool RaiseResultCode(int32_t code);
  bool raiseErrorCode(int32_t number, const std::string& description);
  bool raiseFinished();
  bool raiseProgress(int32_t& progress);
  bool raiseGenre(bool clear, const std::string& genre);
  void failTick(int32_t number, const std::string& description);
  static void onTick(void* self);

  std::unique_ptr<EngineLink> link_;
  VekEncodeEvents* events_;
  PollTimer Timer1_;
  int32_t LastProgress_ = 0;
  // Counts successful MP3Encode calls, to see one made from an event handler.
  uint64_t jobsStarted_ = 0;
  // Expires when destruction begins; raisers hold a weak copy.
  std::shared_ptr<const char> life_;
};

}  // namespace vek::control
