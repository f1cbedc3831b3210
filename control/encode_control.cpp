// The control's 14 methods, its poll of a running job and its events.
#include "control/encode_control.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "control/about_box.h"
#include "control/control_title.h"
#include "control/encode_settings.h"
#include "control/globais.h"
#include "control/result_codes.h"

namespace vek {

using namespace control;

namespace {

// Text slots a command does not use carry one blank.
const std::string kBlank = " ";

// An output name the code page cannot express: the engine could not create
// that file.
constexpr int32_t kOutputUnexpressible = kResultOutputCreateFailed;

// What a tag method gives for a file name the code page cannot express: its
// own result for a file that cannot be opened. The engine is not asked, as
// the name it would get is another file's.
constexpr int32_t kV2ReadCannotOpen = kV2CannotOpen;

}  // namespace

// Calls new directly because the constructor that takes an Impl is private: this class is a friend
// and may use it, std::make_unique may not.
std::unique_ptr<VekEncode> ControlAccess::make(std::unique_ptr<HostLink> link, VekEncodeEvents* events) {
  return std::unique_ptr<VekEncode>(new VekEncode(std::make_unique<VekEncode::Impl>(std::move(link), events)));
}

VekEncode::VekEncode(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it; the
// public header only declares Impl.
VekEncode::~VekEncode() = default;

// The timer keeps a bare pointer to this object, so an Impl must stay at one address. The
// character behind life_ carries no meaning; what counts is whether its owner still exists.
VekEncode::Impl::Impl(std::unique_ptr<HostLink> link, VekEncodeEvents* events)
    : link_(std::move(link)),
      events_(events),
      Timer1_(kPollIntervalMs, &Impl::onTick, this),
      life_(std::make_shared<const char>('\0')) {}

VekEncode::Impl::~Impl() {
  // No event reaches the host from here on, and no tick runs.
  life_.reset();
  events_ = nullptr;
  Timer1_.disable();
  try {
    // With no engine loaded there is no job to cancel, and going on would make bringUp deploy and
    // load the engine just to unload it again.
    if (!link_->engineLoaded()) return;
  } catch (...) {
    return;
  }
  // Becomes true when one of the two attempts returns without throwing; the number that cancel
  // gives is not looked at.
  bool cancelled = false;
  try {
    bringUp(true);
    sendBlank("cancel");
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

// Precedes the commands of a request. The tag methods pass false, as they do not need the
// encoder's library file. deployed_ is set between the two steps, so deploymentFolder can name the
// folder even when the encoder host then fails.
void VekEncode::Impl::bringUp(bool withEncoder) {
  link_->initEngine();
  deployed_ = true;
  if (withEncoder) link_->initEncoder();
}

int32_t VekEncode::Impl::sendBlank(const char* command) { return link_->CallWindow(command, kBlank, kBlank, kBlank); }

// CallWindow2 may write into its texts, so it gets local copies and the caller's text stays as it
// was.
int32_t VekEncode::Impl::sendText(const char* command, const std::string& text) {
  std::string keyword = command;
  std::string argument = text;
  std::string unused;
  return link_->CallWindow2(keyword, argument, unused, 0);
}

// Serves for setting and for asking: "bitrate" passes a value in, while "v1Track" is sent with 0
// and the field comes back as the return value.
int32_t VekEncode::Impl::sendNumber(const char* command, int32_t value) {
  return link_->CallWindowLONG(command, value, 0, 0);
}

// Whatever the target held is replaced by blanks, which give the engine room to write its answer.
// The count must not be negative, since the cast to size_t would make it a huge length; callers
// with a computed size check it first. The number selects an entry where a field has several, such
// as a genre.
void VekEncode::Impl::fetch(const char* field, std::string& into, int32_t blanks, int32_t number) {
  std::string keyword = field;
  std::string unused;
  into.assign(static_cast<size_t>(blanks), ' ');
  link_->CallWindow2(keyword, into, unused, number);
}

// --- Encode requests -------------------------------------------------------

void VekEncode::MP3EncodePause() {
  impl_->bringUp(true);
  impl_->sendBlank("pause");
}

void VekEncode::MP3EncodeResume() {
  impl_->bringUp(true);
  impl_->sendBlank("resume");
}

void VekEncode::MP3EncodeCancel() {
  impl_->bringUp(true);
  impl_->sendBlank("cancel");
}

void VekEncode::MP3Encode(const std::string& Inputfile, const std::string& OutPutFile, int32_t Bitrate,
                          const std::string& StereoMode, const std::string& MP3Quality, int32_t VBR,
                          int32_t VBRMaxBitrate) {
  Impl& c = *impl_;
  c.bringUp(true);
  // A refusal is raised as an event before this method returns. Each one is followed directly by a
  // return, because the handler may have destroyed the control and c would then dangle.
  if (c.sendBlank("intreturn") == kJobRunning) {
    c.RaiseResultCode(kRefusedBusy);
    return;
  }
  // The same-name test comes first, so two empty names give 2.
  if (IsSameName(Inputfile, OutPutFile)) {
    c.RaiseResultCode(kRefusedSameFile);
    return;
  }
  if (IsEmptyName(Inputfile)) {
    c.RaiseResultCode(kRefusedInputEmpty);
    return;
  }
  if (IsEmptyName(OutPutFile)) {
    c.RaiseResultCode(kRefusedOutputEmpty);
    return;
  }
  // This also turns down an input name the code page cannot express, so only the output needs a
  // separate test for that.
  if (!IsInputReadable(Inputfile)) {
    c.RaiseResultCode(kRefusedInputInvalid);
    return;
  }
  if (!IsExpressibleName(OutPutFile)) {
    c.RaiseResultCode(kOutputUnexpressible);
    return;
  }
  // The engine checks the numbers when the job starts.
  c.sendNumber("bitrate", Bitrate);
  c.sendNumber("vbr", VBR);
  c.sendNumber("vbrmaxbitrate", VBRMaxBitrate);
  c.sendNumber("stereomode", stereoModeNumber(StereoMode));
  c.sendNumber("quality", qualityNumber(MP3Quality));
  // The flag is not cleared after a job, so one setter call makes this and later jobs send all
  // four values, those not set going out at their defaults.
  if (const auto& k = c.knobs(); k.touched) {
    c.sendNumber("vbrquality", k.vbrQuality);
    c.sendNumber("abrbitrate", k.abrBitrate);
    c.sendNumber("lamequality", k.lameQuality);
    c.sendNumber("outputsamplerate", k.outputSampleRate);
  }
  // The names go last, after the settings for the job. The return value is not used: how the job
  // ends is learned from "intreturn" on a later tick. If this call throws, polling is not started
  // and the error reaches the caller.
  c.link().CallWindow("passfiles", Inputfile, OutPutFile, kBlank);
  c.startPolling();
}

void VekEncode::SelectProcessPriority(int32_t NewLevel) {
  // Tested before bringUp, so a level such as 0 or 4 is refused without deploying or loading
  // anything.
  if (NewLevel < 1 || NewLevel > 3) {
    impl_->RaiseResultCode(kRefusedPriority);
    return;
  }
  impl_->bringUp(true);
  impl_->sendNumber("intpriority", NewLevel);
}

// Kept here and sent with the next MP3Encode, which brings the engine up.
void VekEncode::setVbrQuality(int32_t quality) {
  impl_->knobs().vbrQuality = quality;
  impl_->knobs().touched = true;
}

void VekEncode::setAbrBitrate(int32_t kbps) {
  impl_->knobs().abrBitrate = kbps;
  impl_->knobs().touched = true;
}

void VekEncode::setLameQuality(int32_t quality) {
  impl_->knobs().lameQuality = quality;
  impl_->knobs().touched = true;
}

void VekEncode::setOutputSampleRate(int32_t hertz) {
  impl_->knobs().outputSampleRate = hertz;
  impl_->knobs().touched = true;
}

std::string VekEncode::ControlName() { return kControlTitle; }

void VekEncode::About() { showAboutBox(impl_->timer()); }

// A link that fails to name its folder also gives nullopt, so asking does not throw a ControlError
// at the host.
std::optional<std::string> VekEncode::deploymentFolder() const {
  if (!impl_->deployed()) return std::nullopt;
  try {
    return impl_->link().deployFolder();
  } catch (...) {
    return std::nullopt;
  }
}

// --- Polling ---------------------------------------------------------------

void VekEncode::Impl::startPolling() {
  ++jobsStarted_;
  Timer1_.enable();
}

// The timer takes a plain function and a pointer; self is the Impl that the constructor handed to
// it.
void VekEncode::Impl::onTick(void* self) { static_cast<Impl*>(self)->tick(); }

// Asks for the progress first and the result second, so a job that has ended still reports its
// last progress before its end. The end is raised as ErrorCode, Finished, then Progress with 100.
// ControlErrors from the engine calls are caught here, since no host call is waiting to receive
// them.
void VekEncode::Impl::tick() {
  int32_t p;
  try {
    bringUp(true);
    p = sendBlank("progress");
  } catch (const ControlError& e) {
    failTick(e.number(), e.description());
    return;
  }
  // LastProgress_ starts at 0, so in a control's first job a p of 0 raises nothing and a following
  // 12 raises Progress(12). After a job it is -1, so the next job's 0 is raised.
  if (p != LastProgress_) {
    // The handler gets p itself; LastProgress takes what it leaves there.
    if (!raiseProgress(p)) return;
  }
  // If the handler changes 40 to 0, then 0 is stored, and a next tick that still finds 40 raises
  // Progress(40) again.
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
  // Shows whether the ErrorCode handler began another job. With 3 jobs counted, a successful
  // MP3Encode in the handler makes it 4 and the timer stays on; a refused one leaves 3 and the
  // timer is disabled.
  const uint64_t jobsBefore = jobsStarted_;
  if (!RaiseResultCode(r)) return;
  // Done before Finished is raised, so a job started from the Finished handler enables the timer
  // again and keeps it.
  if (jobsStarted_ == jobsBefore) Timer1_.disable();
  if (!raiseFinished()) return;
  // A local variable, because raiseProgress takes a reference. Its return value can be ignored, as
  // nothing of the control is used afterwards.
  int32_t hundred = 100;
  raiseProgress(hundred);
}

void VekEncode::Impl::failTick(int32_t number, const std::string& description) {
  // Disabling and resetting come before the events, so a job started by a handler stays polled
  // without the job count that tick compares, and no member is written after a handler destroyed
  // the control.
  Timer1_.disable();
  LastProgress_ = -1;
  if (!raiseErrorCode(number, description)) return;
  raiseFinished();
}

// --- Events ----------------------------------------------------------------

bool VekEncode::Impl::RaiseResultCode(int32_t code) {
  const ResultReport report = reportFor(code);
  return raiseErrorCode(report.number, report.description);
}

bool VekEncode::Impl::raiseErrorCode(int32_t number, const std::string& description) {
  // This weak copy lives on the stack, so it can still be asked after the handler deleted the
  // control. Without a sink no handler runs, hence the plain true.
  const Life alive = life_;
  if (events_ == nullptr) return true;
  // The handler gets copies; what it writes into them is ignored.
  int32_t n = number;
  std::string text = description;
  events_->ErrorCode(n, text);
  return !alive.expired();
}

bool VekEncode::Impl::raiseFinished() {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  events_->Finished();
  return !alive.expired();
}

// Unlike the other raisers, this one hands the caller's variable straight to the handler, and tick
// reads back what was left in it. The variable must therefore live outside the control, as tick's
// locals do.
bool VekEncode::Impl::raiseProgress(int32_t& progress) {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  events_->Progress(progress);
  return !alive.expired();
}

bool VekEncode::Impl::raiseGenre(bool clear, const std::string& genre) {
  const Life alive = life_;
  if (events_ == nullptr) return true;
  bool flag = clear;
  std::string text = genre;
  events_->ID3v1GenreList(flag, text);
  return !alive.expired();
}

// --- Tag methods -------------------------------------------------------------

int32_t VekEncode::Read_ID3_v1_tag(const std::string& filename, int32_t& Track, std::string& Title, std::string& Artist,
                                   std::string& Album, std::string& Year, int32_t& Genre, std::string& Comment) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  Impl& c = *impl_;
  c.bringUp(false);
  const int32_t r = c.sendText("getid3v1", filename);
  // On another result the output arguments keep what the caller had in them.
  if (r != kV1Ok) return r;
  // The engine holds the fields it has just read, and they are fetched one by one. ID3v1 text
  // fields have at most 30 bytes, so 300 leaves ample room.
  c.fetch("v1Title", Title, 300);
  c.fetch("v1Artist", Artist, 300);
  c.fetch("v1Album", Album, 300);
  c.fetch("v1Year", Year, 300);
  c.fetch("v1Comment", Comment, 300);
  Track = c.sendNumber("v1Track", 0);
  Genre = c.sendNumber("v1Genre", 0);
  return kV1Ok;
}

void VekEncode::Generate_ID3v1Genre() {
  Impl& c = *impl_;
  c.bringUp(false);
  if (!c.raiseGenre(true, "")) return;
  for (int32_t i = 0; i < kGenreCount; ++i) {
    std::string name;
    c.fetch("generategenre", name, 300, i);
    // A handler may destroy the control in the middle of the list; the next fetch would then go
    // through a dangling c.
    if (!c.raiseGenre(false, name)) return;
  }
}

int32_t VekEncode::Write_ID3_v1_tag(const std::string& filename, int32_t Track, const std::string& Title,
                                    const std::string& Artist, const std::string& Album, const std::string& Year,
                                    int32_t Genre, const std::string& Comment) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  Impl& c = *impl_;
  c.bringUp(false);
  // These calls hand the engine the values one at a time; "setid3v1" at the end names the file,
  // and its result is the one returned.
  c.sendText("wv1Title", Title);
  c.sendText("wv1Artist", Artist);
  c.sendText("wv1Album", Album);
  c.sendText("wv1Year", Year);
  // The engine decides from the track set last how long the comment may be.
  c.sendNumber("wv1Track", Track);
  c.sendText("wv1Comment", Comment);
  c.sendNumber("wv1Genre", Genre);
  return c.sendText("setid3v1", filename);
}

int32_t VekEncode::Remove_ID3V1_tag(const std::string& filename) {
  if (!IsExpressibleName(filename)) return kV1CannotOpen;
  impl_->bringUp(false);
  return impl_->sendText("removeid3v1", filename);
}

int32_t VekEncode::Read_ID3_v2_tag(const std::string& filename, std::string& Track, std::string& Title,
                                   std::string& Artist, std::string& Album, std::string& Year, std::string& Genre,
                                   std::string& Comment, std::string& EncodedBy, std::string& URL,
                                   std::string& Copyright, std::string& OriginalArtist, std::string& Composer) {
  if (!IsExpressibleName(filename)) return kV2ReadCannotOpen;
  Impl& c = *impl_;
  c.bringUp(false);
  int32_t r = c.sendText("getid3v2", filename);
  if (r == kV2Read) {
    // Pairs each engine field name with the argument that receives it, so that one loop can size
    // and fetch all twelve.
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
      // Asks for the length under the field's name plus "size": if "v2Titlesize" gives 25, the
      // title is fetched through 35 blanks. The joined name is a temporary that lives until the
      // call has returned.
      const int32_t size = c.sendNumber((std::string(field) + "size").c_str(), 0);
      // Compared before adding, because signed overflow is undefined: 2147483637 is the largest
      // size accepted.
      if (size > std::numeric_limits<int32_t>::max() - 10) throw ControlError(kErrorOverflow, "Overflow");
      // A size of -10 still passes and gives an empty buffer; -11 would give a length of -1 and is
      // refused.
      if (size + 10 < 0) throw ControlError(kErrorInvalidArgument, "Invalid procedure call or argument");
      c.fetch(field, *argument, size + 10);
    }
  }
  // Sent also when "getid3v2" gave something other than kV2Read; r keeps that earlier result for
  // the caller.
  c.sendNumber("v2cleanup", 0);
  return r;
}

std::vector<std::string> VekEncode::leftOutFrames() {
  Impl& c = *impl_;
  c.bringUp(false);
  const int32_t size = c.sendNumber("v2LeftOutsize", 0);
  // Unlike Read_ID3_v2_tag, a size that is not usable gives an empty list here instead of an
  // error.
  if (size <= 0 || size > std::numeric_limits<int32_t>::max() - 10) return {};
  std::string list;
  c.fetch("v2LeftOut", list, size + 10);
  // Cuts the text at its first NUL, dropping the blanks left behind it. Without a NUL, find gives
  // npos and min keeps the whole length.
  list.resize(std::min(list.size(), list.find('\0')));
  std::vector<std::string> ids;
  for (size_t at = 0; at < list.size();) {
    // Splits at blanks. For "TDRL TSOP", end is 4 and then 9, giving the two ids, and at becomes
    // 10, which ends the loop. Where blanks follow one another end equals at, so no empty id is
    // stored.
    const size_t end = std::min(list.find(' ', at), list.size());
    if (end > at) ids.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return ids;
}

int32_t VekEncode::Write_ID3_v2_tag(const std::string& filename, const std::string& Track, const std::string& Title,
                                    const std::string& Artist, const std::string& Album, const std::string& Year,
                                    const std::string& Genre, const std::string& Comment, const std::string& EncodedBy,
                                    const std::string& URL, const std::string& Copyright,
                                    const std::string& OriginalArtist, const std::string& Composer) {
  if (!IsExpressibleName(filename)) return kV2TargetUnreadable;
  Impl& c = *impl_;
  c.bringUp(false);
  // Must follow bringUp, as the folder is known once initEngine has run.
  c.sendText("definetempfolder", c.link().deployFolder());
  c.sendNumber("v2cleanup", 0);
  c.sendText("wv2Composer", Composer);
  c.sendText("wv2OriginalArtist", OriginalArtist);
  c.sendText("wv2Copyright", Copyright);
  c.sendText("wv2URL", URL);
  c.sendText("wv2EncodedBy", EncodedBy);
  c.sendText("wv2Comment", Comment);
  c.sendText("wv2Genre", Genre);
  c.sendText("wv2Year", Year);
  c.sendText("wv2Album", Album);
  c.sendText("wv2Artist", Artist);
  c.sendText("wv2Title", Title);
  c.sendText("wv2Track", Track);
  // The result is kept before the closing cleanup call, whose own return value is ignored.
  const int32_t r = c.sendText("setid3v2", filename);
  c.sendNumber("v2cleanup", 0);
  return r;
}

int32_t VekEncode::Remove_ID3V2_tag(const std::string& filename) {
  if (!IsExpressibleName(filename)) return kV2TargetUnreadable;
  Impl& c = *impl_;
  c.bringUp(false);
  // As for writing, the engine is told the folder before it is given the file.
  c.sendText("definetempfolder", c.link().deployFolder());
  return c.sendText("remove_id3v2_tag", filename);
}

TagReading<Id3v1Fields> VekEncode::readId3v1Tag(const std::string& filename) {
  TagReading<Id3v1Fields> reading;
  Id3v1Fields f;
  reading.result = Read_ID3_v1_tag(filename, f.track, f.title, f.artist, f.album, f.year, f.genre, f.comment);
  // The fields are handed over only on success; otherwise the optional stays empty, so the
  // defaults in f cannot be taken for a tag that was read.
  if (reading.result == kV1Ok) reading.fields = std::move(f);
  return reading;
}

TagReading<Id3v2Fields> VekEncode::readId3v2Tag(const std::string& filename) {
  TagReading<Id3v2Fields> reading;
  Id3v2Fields f;
  reading.result = Read_ID3_v2_tag(filename, f.track, f.title, f.artist, f.album, f.year, f.genre, f.comment,
                                   f.encodedBy, f.url, f.copyright, f.originalArtist, f.composer);
  if (reading.result == kV2Read) reading.fields = std::move(f);
  return reading;
}

}  // namespace vek
