// See audio_input.h.
#include "cli/input/audio_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/input/audio_convert.h"
#include "cli/input/native_wav.h"
#include "cli/io/stop_signals.h"
#include "cli/io/temp_space.h"
#include "cli/report/failure_causes.h"
#include "cli/tags/source_tags.h"

namespace vek::cli {

namespace {

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// libsndfile's MPEG decoder (libmpg123) prints notes of its own on stderr
// about data it cannot make sense of ("Illegal Audio-MPEG-Header", ...);
// vek says what failed itself, so stderr is closed to them while libsndfile
// reads. Only the main thread writes to stderr meanwhile, and it is busy
// here.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

std::string unreadable(const std::string& shown, const std::string& reason) {
  return "cannot read '" + shown + "' as audio: " + reason;
}

// The lowest sample rate taken. Below it a file is no audio: at 1 Hz a
// 40 KB WAV holds five hours, which would convert into gigabytes at 8 kHz.
constexpr int kLowestRate = 1000;

std::string rateRefusal(const std::string& shown, int rate) {
  return "'" + shown + "' has a sample rate of " + std::to_string(rate) + " Hz; vek encodes audio of 1 kHz and more";
}

// A refusal when a copy of `bytes` (when known) cannot fit in the file
// system of the temporary folder.
std::optional<InputFailure> refusedForRoom(PrivateTempDir& temp, std::optional<uint64_t> bytes,
                                           const std::string& what) {
  if (!bytes || !temp.make().empty()) return std::nullopt;  // a failure to make it is told on creating
  std::string shownFolder = std::filesystem::path(temp.folder()).parent_path().string();
  std::optional<std::string> line = roomShortfall(temp.folder(), *bytes, what, shownFolder);
  if (!line) return std::nullopt;
  return InputFailure{*line};
}

// What is left to read of `fd` when it is a regular file (standard input
// from `< file`); nullopt for a pipe, a terminal, a socket.
std::optional<uint64_t> bytesLeft(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) at = 0;
  return static_cast<uint64_t>(st.st_size - at);
}

// A temporary made from `fd` (standard input or a pipe): the engine measures
// and seeks its input, which a pipe cannot give.
std::variant<std::shared_ptr<TempFile>, InputFailure> copyStream(int fd, const std::string& shown, PrivateTempDir& temp,
                                                                 const std::string& name) {
  if (auto refused = refusedForRoom(temp, bytesLeft(fd), "the copy of standard input")) return *refused;
  std::string error;
  int out = temp.create(name, error);
  if (out < 0) return InputFailure{"cannot keep '" + shown + "': " + error};
  auto file = std::make_shared<TempFile>(temp, name);
  int writeError = 0;
  error = copyAll(fd, out, &writeError);
  if (close(out) != 0 && error.empty()) {
    writeError = errno;
    error = std::strerror(errno);
  }
  if (stopRequested()) return InputFailure{"interrupted", true};
  if (writeError != 0) {
    const std::string step = temporaryWriteStep(writeError);
    return InputFailure{"cannot write the copy of standard input into " + temp.folder() + ": " + error +
                        (step.empty() ? "" : "; " + step)};
  }
  if (!error.empty()) return InputFailure{"cannot read '" + shown + "': " + error};
  return file;
}

// libsndfile and the engine agree that the file is 16-bit PCM WAV of one or
// two channels at an accepted rate, laid out as the engine reads it.
bool passesUntouched(const std::string& path, const SF_INFO& info) {
  return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
         info.channels >= 1 && info.channels <= 2 && isAcceptedRate(static_cast<uint32_t>(info.samplerate)) &&
         engineTakesAsIs(path);
}

std::optional<double> lengthOf(const SF_INFO& info) {
  if (info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX) return std::nullopt;
  return static_cast<double>(info.frames) / info.samplerate;
}

}  // namespace

InputResult prepareInput(const std::string& path, const std::string& shown, PrivateTempDir& temp,
                         const std::string& tempStem) {
  std::string source = path;
  std::shared_ptr<TempFile> streamCopy;
  struct stat st {};
  bool isStdin = path == "-";
  // A missing input, a folder, a FIFO or a device: the control says what is
  // wrong, at once, as it always has (reading a FIFO would wait for its
  // writer; only standard input is read as a stream).
  if (!isStdin && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    PreparedInput passed;
    passed.path = path;
    return passed;
  }
  if (isStdin) {
    auto copied = copyStream(STDIN_FILENO, shown, temp, tempStem + "-input");
    if (auto* failure = std::get_if<InputFailure>(&copied)) return *failure;
    streamCopy = std::get<std::shared_ptr<TempFile>>(copied);
    std::string ignored;
    source = *temp.pathFor(tempStem + "-input", ignored);
  }

  QuietStderr quiet;
  SF_INFO info{};
  SndFilePtr file(sf_open(source.c_str(), SFM_READ, &info));
  if (!file) {
    // A WAV whose header the engine takes but whose chunks libsndfile refuses
    // (a LIST chunk it cannot parse, say) goes to the engine as it is: the
    // engine walks the chunks by their sizes itself.
    if (engineHeaderPasses(source)) {
      PreparedInput passed;
      passed.path = source;
      passed.temporary = streamCopy;
      passed.converted = streamCopy != nullptr;
      return passed;
    }
    return InputFailure{unreadable(shown, sf_strerror(nullptr))};
  }
  if (info.samplerate < kLowestRate) return InputFailure{rateRefusal(shown, info.samplerate)};
  PreparedInput prepared;
  prepared.path = source;
  prepared.seconds = lengthOf(info);
  prepared.tags = readSourceTags(file.get());
  if (passesUntouched(source, info)) {
    prepared.converted = streamCopy != nullptr;
    prepared.temporary = streamCopy;
    return prepared;
  }

  const std::string name = tempStem + ".wav";
  if (auto refused = refusedForRoom(temp, convertedBytes(info), "the 16-bit copy of '" + shown + "'")) return *refused;
  std::string error;
  int fd = temp.create(name, error);
  if (fd < 0) return InputFailure{"cannot convert '" + shown + "': " + error};
  auto converted = std::make_shared<TempFile>(temp, name);
  ConversionFailure failure = convertToEngineWav(source, file.get(), info, fd);
  if (close(fd) != 0 && !failure) {
    failure = {ConversionFailure::Kind::Write, std::strerror(errno)};
  }
  switch (failure.kind) {
    case ConversionFailure::Kind::None: break;
    case ConversionFailure::Kind::Read: return InputFailure{unreadable(shown, failure.reason)};
    case ConversionFailure::Kind::Interrupted: return InputFailure{"interrupted", true};
    case ConversionFailure::Kind::Write:
      return InputFailure{"cannot write the 16-bit copy of '" + shown + "' in " + temp.folder() + ": " +
                          failure.reason};
  }
  prepared.path = *temp.pathFor(name, error);
  prepared.converted = true;
  prepared.temporary = converted;
  return prepared;
}

std::optional<double> audioSeconds(const std::string& path) {
  QuietStderr quiet;
  SF_INFO info{};
  SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return std::nullopt;
  return lengthOf(info);
}

std::string engineRefusalDetail(const std::string& path) { return explainEngineRefusal(path).value_or(""); }

}  // namespace vek::cli
