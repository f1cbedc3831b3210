// vek::VekEncode: the MP3 encoding control for host applications.
//
// A host application creates a VekEncode, passes it a sink for its events,
// and drives it through 14 methods: it encodes a 16-bit PCM WAV file to MP3 in
// the background (progress, pause, resume, cancel, bit rate, VBR, stereo mode,
// quality, process priority) and reads, writes and removes ID3v1/v1.1 and
// ID3v2 tags.
//
// Threads: a control belongs to the thread that creates it. Every method and
// every event runs on that thread. A running encode is followed by a timer on
// that thread's default GLib main context (g_main_context_get_thread_default,
// or the global default context), so the thread must run that context: a
// GMainLoop, GTK's or Qt's main loop, or pumpEvents() below.
//
// Strings are UTF-8: every std::string argument and result of VekEncode, its
// events and toWindowsPath. The control converts them to and from the
// system's ANSI code page, UTF-8 unless VEK_ANSI_CODEPAGE names a
// single-byte page: under UTF-8 they cross unchanged, byte for byte (a file
// name that is not valid UTF-8 still names its own file); under a
// single-byte page a file name holding a character the page lacks is
// refused as a file that cannot be opened, and a tag text gets '?' for such
// a character. Tag texts are written so that other readers see them: ID3v2
// in ISO-8859-1 when it holds them, else UTF-16; ID3v1 in ISO-8859-1 under
// UTF-8, with '?' for what that lacks.
//
// File names are Windows paths (C:\..., \\server\share\...; drive Z: is the
// POSIX root): use toWindowsPath() on a POSIX path.
//
// Errors: failures of a request are reported as results (tag methods) or as
// ErrorCode events (encode requests). Failures of the control's own machinery
// (deploying or loading its libraries) are thrown as vek::ControlError. Every
// number is named and described in <vek/result_codes.h>; <vek/messages.h>
// gives the texts, <vek/environment.h> what a host needs to explain a
// failure (the temporary and deployment folders, the code page).
//
// Names: the 14 methods, the four events and their parameters keep the names
// and spelling the control has always had (Read_ID3_v1_tag, OutPutFile, ...).
// Everything added for C++ hosts uses lowerCamelCase.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vek/id3_genres.h>
#include <vek/result_codes.h>

namespace vek {

namespace control {
class ControlAccess;
}

// An error raised by the control's machinery, with its number (see
// result_codes.h) and text.
class ControlError : public std::runtime_error {
 public:
  ControlError(int32_t number, const std::string& description);
  int32_t number() const noexcept { return number_; }
  // The text, as what() holds it.
  std::string description() const { return what(); }

 private:
  int32_t number_;
};

// The sink of a control's events. Every argument is passed by reference, as
// the control's event interface defines; what a handler writes into them is
// ignored. Handlers run synchronously on the control's thread.
class VekEncodeEvents {
 public:
  virtual ~VekEncodeEvents() = default;
  // The end of an encode job (0 and "No error " on success), or a request
  // that failed validation.
  virtual void ErrorCode(int32_t& /*ErrorNumber*/, std::string& /*ErrorDescription*/) {}
  // An encode job has ended (after its ErrorCode).
  virtual void Finished() {}
  // Percent done: 0 to 99 while a job runs, 100 once after it ended.
  virtual void Progress(int32_t& /*ProgressAsLong*/) {}
  // Generate_ID3v1Genre: first ClearFlag true, then each genre name in number order.
  virtual void ID3v1GenreList(bool& /*ClearFlag*/, std::string& /*Genre*/) {}
};

// The words MP3Encode takes for StereoMode and MP3Quality, compared exactly
// (letter case included). The control takes any other word as the first of
// its list ("stereo", "normal"); isStereoModeWord and isQualityWord tell a
// host beforehand whether a word is one of them.
inline constexpr const char* kStereoModeStereo = "stereo";
inline constexpr const char* kStereoModeJoint = "joint";
inline constexpr const char* kStereoModeDual = "dual";
inline constexpr const char* kStereoModeMono = "mono";
inline constexpr const char* kQualityNormal = "normal";
inline constexpr const char* kQualityLow = "low";
inline constexpr const char* kQualityHigh = "high";
bool isStereoModeWord(const std::string& word);
bool isQualityWord(const std::string& word);

// The ID3v1 fields in the order of Read_ID3_v1_tag. A file without an ID3v1
// tag reads as these defaults.
struct Id3v1Fields {
  int32_t track = 0;
  std::string title, artist, album, year;
  int32_t genre = kNoGenre;
  std::string comment;
};

// The twelve ID3v2 fields in the order of Read_ID3_v2_tag.
struct Id3v2Fields {
  std::string track, title, artist, album, year, genre, comment;
  std::string encodedBy, url, copyright, originalArtist, composer;
};

// What a struct-returning reader gives: the method's result, and the fields
// when it is 0 (no fields for a file without such a tag, nor on a failure).
template <typename Fields>
struct TagReading {
  int32_t result = 0;
  std::optional<Fields> fields;
};

class VekEncode {
 public:
  // Creating a control deploys and loads nothing. `events` may be null; it
  // must outlive the control.
  explicit VekEncode(VekEncodeEvents* events = nullptr);
  // Cancels a running job (waiting for it) and unloads the engine; no event
  // is delivered after destruction begins.
  ~VekEncode();
  VekEncode(const VekEncode&) = delete;
  VekEncode& operator=(const VekEncode&) = delete;

  void MP3EncodePause();
  void MP3EncodeResume();
  // Returns once the running job has stopped; its end (112, "User abort")
  // arrives with the next timer tick.
  void MP3EncodeCancel();
  // Starts encoding in the background and returns at once. StereoMode and
  // MP3Quality: one of the words above; VBR: 0 for constant bit rate, else
  // variable between Bitrate and VBRMaxBitrate (kbit/s).
  void MP3Encode(const std::string& Inputfile, const std::string& OutPutFile, int32_t Bitrate,
                 const std::string& StereoMode, const std::string& MP3Quality, int32_t VBR, int32_t VBRMaxBitrate);
  // libmp3lame's own settings, beside the 14 methods: each is kept by the
  // control and applied with every later MP3Encode (the engine checks it when
  // the job starts, as it checks MP3Encode's numbers). Left alone, a job is
  // exactly what MP3Encode alone makes.
  // VBR quality 0 (best, largest) to 9 (smallest), for VBR; default 0. Outside
  // 0-9 the job ends with 109.
  void setVbrQuality(int32_t quality);
  // An average bit rate of 8 to 320 kbit/s (any number, not only the MP3
  // rates): the job encodes ABR, a VBR stream with an info frame, whatever
  // VBR says, with Bitrate as its minimum and VBRMaxBitrate as its maximum.
  // 0 (the default) turns it off; other values end the job with 108.
  void setAbrBitrate(int32_t kbps);
  // libmp3lame's quality 0 (best, slowest) to 9 (fastest), over MP3Quality's
  // choice; -1 (the default) lets MP3Quality decide. Others end the job with 109.
  void setLameQuality(int32_t quality);
  // The MP3's sample rate in Hz (8000, 11025, 12000, 16000, 22050, 24000,
  // 32000, 44100 or 48000), resampled by libmp3lame; 0 (the default) lets
  // libmp3lame choose from the input's rate and the bit rate. Others end the
  // job with 105.
  void setOutputSampleRate(int32_t hertz);

  // Shows the About box modally; returns at once when there is no display.
  void About();
  std::string ControlName();
  // 1 idle, 2 normal, 3 high: the priority class of the whole process while
  // the next job runs.
  void SelectProcessPriority(int32_t NewLevel);

  int32_t Read_ID3_v1_tag(const std::string& filename, int32_t& Track, std::string& Title, std::string& Artist,
                          std::string& Album, std::string& Year, int32_t& Genre, std::string& Comment);
  void Generate_ID3v1Genre();
  int32_t Write_ID3_v1_tag(const std::string& filename, int32_t Track, const std::string& Title,
                           const std::string& Artist, const std::string& Album, const std::string& Year, int32_t Genre,
                           const std::string& Comment);
  int32_t Remove_ID3V1_tag(const std::string& filename);
  int32_t Read_ID3_v2_tag(const std::string& filename, std::string& Track, std::string& Title, std::string& Artist,
                          std::string& Album, std::string& Year, std::string& Genre, std::string& Comment,
                          std::string& EncodedBy, std::string& URL, std::string& Copyright, std::string& OriginalArtist,
                          std::string& Composer);
  int32_t Write_ID3_v2_tag(const std::string& filename, const std::string& Track, const std::string& Title,
                           const std::string& Artist, const std::string& Album, const std::string& Year,
                           const std::string& Genre, const std::string& Comment, const std::string& EncodedBy,
                           const std::string& URL, const std::string& Copyright, const std::string& OriginalArtist,
                           const std::string& Composer);
  int32_t Remove_ID3V2_tag(const std::string& filename);
  // The ids of the frames ("TDRL", "TSOP", ...) that the last
  // Write_ID3_v2_tag of this control left out when it rewrote an ID3v2.4
  // tag as ID3v2.3, because 2.3 has no form for them; empty when it left out
  // none (also before any write).
  std::vector<std::string> leftOutFrames();

  // Read_ID3_v1_tag and Read_ID3_v2_tag with the fields as one struct.
  TagReading<Id3v1Fields> readId3v1Tag(const std::string& filename);
  TagReading<Id3v2Fields> readId3v2Tag(const std::string& filename);

  // The deployment folder (Windows form, ending in "\") once this control has
  // deployed its libraries; nullopt before.
  std::optional<std::string> deploymentFolder() const;

 private:
  class Impl;
  friend class control::ControlAccess;
  explicit VekEncode(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

// The Windows form (X:\...) of a POSIX path, made absolute first; nullopt
// when it cannot be expressed (a name containing a backslash, or no mapped
// drive holds it). Both are UTF-8; the names' bytes are kept as they are.
std::optional<std::string> toWindowsPath(const std::string& posixPath);

// For a thread that runs no GLib main loop: dispatches whatever is due on the
// thread's default main context (timer ticks among it), waiting up to
// `timeout` for something to become due (0: do not wait; a negative value:
// wait until something is due). Returns true when something was dispatched.
// Event handlers run inside it.
//
// A second thread that hosts controls should push a main context of its own
// (g_main_context_push_thread_default) before it creates them, so that their
// ticks run on that thread; an exception must not escape an event handler
// that a tick raised, since it cannot pass through the main loop.
bool pumpEvents(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

}  // namespace vek
