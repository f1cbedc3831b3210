// The control's methods, its poll of a running job and its events.
#include "control/encode_control.h"

#include <array>
#include <limits>
#include <utility>

#include "control/about_box.h"
#include "control/control_title.h"
#include "control/encode_settings.h"
#include "control/globais.h"
#include "control/result_codes.h"

namespace vek::control {
namespace {

// The engine's job state while a job runs.
constexpr int32_t kJobRunning = 1000;
// Text slots a command does not use carry one blank.
const std::string kBlank = " ";

// An output name the code page cannot express: the engine could not create
// that file ("Cannot create the destination mp3 file").
constexpr int32_t kOutputUnexpressible = 104;

// What a tag method gives for a file name the code page cannot express: its
// own result for a file that cannot be opened. The engine is not asked, as
// the name it would get is another file's.
constexpr int32_t kV1CannotOpen = 1, kV2ReadCannotOpen = 1, kV2TargetUnreadable = 5;

}  // namespace

EncodeControl::EncodeControl(std::unique_ptr<EngineLink> link, VekEncodeEvents* events)
    : link_(std::move(link)),
      events_(events),
      Timer1_(kPollIntervalMs, &EncodeControl::onTick, this),
      life_(std::make_shared<const char>('\0')) {}

EncodeControl::~EncodeControl() {
  // No event reaches the host from here on, and no tick runs.
  life_.reset();
  events_ = nullptr;
  Timer1_.disable();
  try {
    if (!link_->engineLoaded()) return;
  } catch (...) {
    return;
  }
  bool cancelled = false;
  try {
    MP3EncodeCancel();
    cancelled = true;
  } catch (...) {
    // The encoder host failed its bring-up; the engine is loaded all the same.
    try {
      sendBlank("cancel");
      cancelled = true;
    } catch (...) {
    }
  }
  if (cancelled) {
    try {
      link_->deinitEngine();
    } catch (...) {
    }
  }
}

void EncodeControl::bringUp(bool withEncoder) {
  link_->initEngine();
  if (withEncoder) link_->initEncoder();
}

int32_t EncodeControl::sendBlank(const char* command) { return link_->CallWindow(command, kBlank, kBlank, kBlank); }

int32_t EncodeControl::sendText(const char* command, const std::string& text) {
  std::string keyword = command;
  std::string argument = text;
  std::string unused;
  return link_->CallWindow2(keyword, argument, unused, 0);
}

int32_t EncodeControl::sendNumber(const char* command, int32_t value) {
  return link_->CallWindowLONG(command, value, 0, 0);
}

void EncodeControl::fetch(const char* field, std::string& into, int32_t blanks, int32_t number) {
  std::string keyword = field;
  std::string unused;
  into.assign(static_cast<size_t>(blanks), ' ');
  link_->CallWindow2(keyword, into, unused, number);
}

// --- Encode requests -------------------------------------------------------

void EncodeControl::MP3EncodePause() {
  bringUp(true);
  sendBlank("pause");
}

void EncodeControl::MP3EncodeResume() {
  bringUp(true);
  sendBlank("resume");
}

void EncodeControl::MP3EncodeCancel() {
  bringUp(true);
  sendBlank("cancel");
}

void EncodeControl::MP3Encode(const std::string& Inputfile, const std::string& OutPutFile, int32_t Bitrate,
                              const std::string& StereoMode, const std::string& MP3Quality, int32_t VBR,
                              int32_t VBRMaxBitrate) {
  bringUp(true);
  if (sendBlank("intreturn") == kJobRunning) {
    RaiseResultCode(9);
    return;
  }
  // The same-name test comes first, so two empty names give 2.
  if (IsSameName(Inputfile, OutPutFile)) {
    RaiseResultCode(2);
    return;
  }
  if (IsEmptyName(Inputfile)) {
    RaiseResultCode(3);
    return;
  }
  if (IsEmptyName(OutPutFile)) {
    RaiseResultCode(4);
    return;
  }
  if (!IsInputReadable(Inputfile)) {
    RaiseResultCode(5);
    return;
  }
  if (!IsExpressibleName(OutPutFile)) {
    RaiseResultCode(kOutputUnexpressible);
    return;
  }
  // The engine checks the numbers when the job starts.
  sendNumber("bitrate", Bitrate);
  sendNumber("vbr", VBR);
  sendNumber("vbrmaxbitrate", VBRMaxBitrate);
  sendNumber("stereomode", stereoModeNumber(StereoMode));
  sendNumber("quality", qualityNumber(MP3Quality));
  link_->CallWindow("passfiles", Inputfile, OutPutFile, kBlank);
  ++jobsStarted_;
  Timer1_.enable();
}

void EncodeControl::SelectProcessPriority(int32_t NewLevel) {
  if (NewLevel < 1 || NewLevel > 3) {
    RaiseResultCode(12);
    return;
  }
  bringUp(true);
  sendNumber("intpriority", NewLevel);
}

std::string EncodeControl::ControlName() { return kControlTitle; }

void EncodeControl::About() { showAboutBox(Timer1_.context()); }

// --- Polling ---------------------------------------------------------------

void EncodeControl::onTick(void* self) { static_cast<EncodeControl*>(self)->tick(); }

void EncodeControl::tick() {
  int32_t p;
  try {
    bringUp(true);
    p = sendBlank("progress");
  } catch (const ControlError& e) {
    failTick(e.number(), e.description());
    return;
  }
  if (p != LastProgress_) {
    // The handler gets p itself; LastProgress takes what it leaves there.
    if (!raiseProgress(p)) return;
  }
  LastProgress_ = p;

  int32_t r;
  try {
    r = sendBlank("intreturn");
  } catch (const ControlError& e) {
    failTick(e.number(), e.description());
    return;
  }
  if (r >= kJobRunning) return;  // still running; above 1000 counts as running too

  LastProgress_ = -1;  // the first tick of the next job reports what it finds
  const uint64_t jobsBefore = jobsStarted_;
  if (!RaiseResultCode(r)) return;
  if (jobsStarted_ == jobsBefore) Timer1_.disable();
  if (!raiseFinished()) return;
  int32_t hundred = 100;
  raiseProgress(hundred);
}

void EncodeControl::failTick(int32_t number, const std::string& description) {
  Timer1_.disable();
  LastProgress_ = -1;
  if (!raiseErrorCode(number, description)) return;
  raiseFinished();
}

// --- Events ----------------------------------------------------------------

bool EncodeControl::RaiseResultCode(int32_t code) {
  const ResultReport report = reportFor(code);
  return raiseErrorCode(report.number, report.description);
}

bool EncodeControl::raiseErrorCode(int32_t number, const std::string& description) {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  // The handler gets copies; what it writes into them is ignored.
  int32_t n = number;
  std::string text = description;
  events_->ErrorCode(n, text);
  return !alive.expired();
}

bool EncodeControl::raiseFinished() {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  events_->Finished();
  return !alive.expired();
}

bool EncodeControl::raiseProgress(int32_t& progress) {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  events_->Progress(progress);
  return !alive.expired();
}

bool EncodeControl::raiseGenre(bool clear, const std::string& genre) {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  bool flag = clear;
  std::string text = genre;
  events_->ID3v1GenreList(flag, text);
  return !alive.expired();
}

// --- Tag methods -------------------------------------------------------------

int32_t EncodeControl::Read_ID3_v1_tag(const std::string& filename, int32_t& Track, std::string& Title,
                                       std::string& Artist, std::string& Album, std::string& Year,
                                       int32_t& Genre, std::string& Comment) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  bringUp(false);
  const int32_t r = sendText("getid3v1", filename);
  if (r != 0) return r;
  fetch("v1Title", Title, 300);
  fetch("v1Artist", Artist, 300);
  fetch("v1Album", Album, 300);
  fetch("v1Year", Year, 300);
  fetch("v1Comment", Comment, 300);
  Track = sendNumber("v1Track", 0);
  Genre = sendNumber("v1Genre", 0);
  return 0;
}

void EncodeControl::Generate_ID3v1Genre() {
  bringUp(false);
  if (!raiseGenre(true, "")) return;
  for (int32_t i = 0; i <= 148; ++i) {
    std::string name;
    fetch("generategenre", name, 300, i);
    if (!raiseGenre(false, name)) return;
  }
}

int32_t EncodeControl::Write_ID3_v1_tag(const std::string& filename, int32_t Track, const std::string& Title,
                                        const std::string& Artist, const std::string& Album,
                                        const std::string& Year, int32_t Genre, const std::string& Comment) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  bringUp(false);
  sendText("wv1Title", Title);
  sendText("wv1Artist", Artist);
  sendText("wv1Album", Album);
  sendText("wv1Year", Year);
  // The engine decides from the track set last how long the comment may be.
  sendNumber("wv1Track", Track);
  sendText("wv1Comment", Comment);
  sendNumber("wv1Genre", Genre);
  return sendText("setid3v1", filename);
}

int32_t EncodeControl::Remove_ID3V1_tag(const std::string& filename) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  bringUp(false);
  return sendText("removeid3v1", filename);
}

int32_t EncodeControl::Read_ID3_v2_tag(const std::string& filename, std::string& Track, std::string& Title,
                                       std::string& Artist, std::string& Album, std::string& Year,
                                       std::string& Genre, std::string& Comment, std::string& EncodedBy,
                                       std::string& URL, std::string& Copyright, std::string& OriginalArtist,
                                       std::string& Composer) {
  if (!IsExpressibleName(filename)) return kV2ReadCannotOpen;
  bringUp(false);
  int32_t r = sendText("getid3v2", filename);
  if (r == 0) {
    const std::array<std::pair<const char*, std::string*>, 12> fields{{
        {"v2Composer", &Composer},
        {"v2OriginalArtist", &OriginalArtist},
        {"v2Copyright", &Copyright},
        {"v2URL", &URL},
        {"v2EncodedBy", &EncodedBy},
        {"v2Comment", &Comment},
        {"v2Genre", &Genre},
        {"v2Year", &Year},
        {"v2Album", &Album},
        {"v2Artist", &Artist},
        {"v2Title", &Title},
        {"v2Track", &Track},
    }};
    for (const auto& [field, argument] : fields) {
      const int32_t size = sendNumber((std::string(field) + "size").c_str(), 0);
      if (size > std::numeric_limits<int32_t>::max() - 10) throw ControlError(6, "Overflow");
      if (size + 10 < 0) throw ControlError(5, "Invalid procedure call or argument");
      fetch(field, *argument, size + 10);
    }
  }
  sendNumber("v2cleanup", 0);
  return r;
}

int32_t EncodeControl::Write_ID3_v2_tag(const std::string& filename, const std::string& Track,
                                        const std::string& Title, const std::string& Artist,
                                        const std::string& Album, const std::string& Year,
                                        const std::string& Genre, const std::string& Comment,
                                        const std::string& EncodedBy, const std::string& URL,
                                        const std::string& Copyright, const std::string& OriginalArtist,
                                        const std::string& Composer) {
  if (!IsExpressibleName(filename)) return kV2TargetUnreadable;
  bringUp(false);
  sendText("definetempfolder", link_->deployFolder());
  sendNumber("v2cleanup", 0);
  sendText("wv2Composer", Composer);
  sendText("wv2OriginalArtist", OriginalArtist);
  sendText("wv2Copyright", Copyright);
  sendText("wv2URL", URL);
  sendText("wv2EncodedBy", EncodedBy);
  sendText("wv2Comment", Comment);
  sendText("wv2Genre", Genre);
  sendText("wv2Year", Year);
  sendText("wv2Album", Album);
  sendText("wv2Artist", Artist);
  sendText("wv2Title", Title);
  sendText("wv2Track", Track);
  const int32_t r = sendText("setid3v2", filename);
  sendNumber("v2cleanup", 0);
  return r;
}

int32_t EncodeControl::Remove_ID3V2_tag(const std::string& filename) {
  if (!IsExpressibleName(filename)) return kV2TargetUnreadable;
  bringUp(false);
  sendText("definetempfolder", link_->deployFolder());
  return sendText("remove_id3v2_tag", filename);
}

}  // namespace vek::control
