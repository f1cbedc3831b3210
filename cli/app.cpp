// The commands of vek on the control. Everything reaches the engine through
// the control's methods and events; paths go in the control's Windows form.
//
// Output: results on stdout (tags, genres, the batch summary), progress and
// messages on stderr. A failed request prints "error N: message" with the
// control's number and message (the tag methods return bare numbers, so
// their messages are vek's own, per method) and exits 1; where that message
// alone does not say what to do (70, the deployment folder) a line of vek's
// own follows. A usage error exits 2 before anything is done.
#include "cli/app.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>

#include <vek/VekEncode.h>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/control_path.h"
#include "cli/encode_job.h"
#include "cli/error_report.h"
#include "cli/info_frame_file.h"
#include "cli/keyboard.h"
#include "cli/progress.h"
#include "cli/segmented_encode.h"
#include "cli/tag_fields.h"
#include "cli/tag_show.h"
#include "cli/wav_file.h"
#include "control/about_text.h"
#include "control/result_codes.h"
#include "vek_build_settings.h"

namespace vek::cli {

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int usageError(const std::string& command, const std::string& message) {
  std::cerr << "vek: " << message << "\nRun 'vek " << command << " --help' to see the options.\n";
  return kExitUsage;
}

int failed(int32_t number, const std::string& message) {
  std::cerr << errorLine(number, message) << errorHint(number);
  return kExitFailed;
}

// The Windows form of a path, or a refusal already printed (exit 2).
std::optional<std::string> windowsPath(const std::string& command, const std::string& posix) {
  auto result = toControlPath(posix, [](const std::string& p) { return vek::toWindowsPath(p); });
  if (auto* refusal = std::get_if<PathRefusal>(&result)) {
    usageError(command, refusal->message);
    return std::nullopt;
  }
  return std::get<std::string>(result);
}

// True when both paths name one existing file, however they are spelt (a
// link, "..", another letter case on a case-insensitive mount). The control
// compares only the spelling; encoding a file onto itself would destroy it.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The control's own number and message for an output that is the input.
JobOutcome sameFileOutcome() {
  constexpr int32_t kSameFileCode = 2;
  control::ResultReport report = control::reportFor(kSameFileCode);
  return {report.number, report.description};
}

// The main loop of one command, with the keys and signals that steer it.
class Loop {
 public:
  Loop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~Loop() { g_main_loop_unref(loop_); }
  void run() { g_main_loop_run(loop_); }
  void quit() { g_main_loop_quit(loop_); }

 private:
  GMainLoop* loop_;
};

ProgressStyle styleFor(const EncodeSettings& s) {
  if (s.quiet) return ProgressStyle::Quiet;
  return isatty(STDERR_FILENO) ? ProgressStyle::Bar : ProgressStyle::Lines;
}

int runEncode(const EncodeRequest& r) {
  auto input = windowsPath("encode", r.input);
  if (!input) return kExitUsage;
  auto output = windowsPath("encode", r.output);
  if (!output) return kExitUsage;
  if (sameFile(r.input, r.output)) {
    JobOutcome refused = sameFileOutcome();
    return failed(refused.code, refused.message);
  }

  std::optional<WavInfo> wav = readWavInfo(r.input);
  std::optional<double> seconds;
  if (wav) seconds = wav->seconds();

  ProgressStyle style = styleFor(r.settings);
  ProgressRenderer renderer(style, std::cerr, seconds);
  Loop loop;
  JobOutcome outcome;
  // On every core when the file is long enough (segmented_encode.h).
  SegmentedEncode job(
      EncodePaths{r.input, r.output, *input, *output}, r.settings,
      SplitSettings{r.jobs, r.minSegmentSeconds}, [&](int percent) { renderer.update(percent, now()); },
      [&](const JobOutcome& o) {
        outcome = o;
        loop.quit();
      });

  RawTerminal terminal(STDIN_FILENO);
  ControlKeys keys(terminal.active() ? STDIN_FILENO : -1, [&](KeyAction action) {
    if (action == KeyAction::TogglePause) {
      bool paused = !renderer.paused();
      job.setPaused(paused);
      renderer.setPaused(paused, now());
    } else if (action == KeyAction::Cancel) {
      job.cancel();
    }
  });
  if (style == ProgressStyle::Bar && terminal.active()) {
    std::cerr << "Encoding " << r.input << " (space pauses, q cancels)\n";
  }
  renderer.start(now());
  job.start();
  loop.run();
  outcome = finishEncodedFile(r.input, r.output, r.settings, outcome);
  if (r.showSegments) {
    std::cerr << "segments joined: " << job.segmentsJoined() << " " << job.whyOneJob() << "\n";
  }
  renderer.finish(outcome.code == 0, now());
  if (outcome.code != 0) return failed(outcome.code, outcome.message);
  return kExitSuccess;
}

int runBatch(const BatchRequest& r) {
  auto outputs = batchOutputs(r.inputs, r.outputDir);
  if (auto* problem = std::get_if<std::string>(&outputs)) return usageError("batch", *problem);
  const auto& outputPaths = std::get<std::vector<std::string>>(outputs);

  std::vector<std::string> inputs, targets;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) {
    auto input = windowsPath("batch", r.inputs[i]);
    if (!input) return kExitUsage;
    auto output = windowsPath("batch", outputPaths[i]);
    if (!output) return kExitUsage;
    inputs.push_back(*input);
    targets.push_back(*output);
  }

  const std::size_t count = inputs.size();
  Loop loop;
  std::map<std::size_t, std::unique_ptr<EncodeJob>> running;
  std::map<std::size_t, double> startedAt;
  std::size_t ended = 0;
  bool paused = false;
  bool hinted = false;
  const double begin = now();

  std::unique_ptr<BatchScheduler> scheduler;
  auto report = [&](std::size_t index, const JobOutcome& o) {
    ++ended;
    std::string tag = "[" + std::to_string(ended) + "/" + std::to_string(count) + "] " + r.inputs[index];
    if (o.code == 0) {
      if (!r.settings.quiet) {
        std::cerr << tag << ": encoded in " << formatElapsed(now() - startedAt[index]) << "\n";
      }
    } else {
      std::cerr << tag << ": " << errorLine(o.code, o.message);
      // Once: every file of the batch fails alike.
      if (o.code == kDeployFolderError && !hinted) {
        std::cerr << errorHint(o.code);
        hinted = true;
      }
    }
  };
  auto onEnd = [&](std::size_t index, const JobOutcome& ended) {
    JobOutcome o = finishEncodedFile(r.inputs[index], outputPaths[index], r.settings, ended);
    report(index, o);
    running.erase(index);  // safe: onEnd runs from the main loop
    scheduler->finished(index, o);
    if (scheduler->done()) loop.quit();
  };
  scheduler = std::make_unique<BatchScheduler>(count, r.jobs, [&](std::size_t index) {
    if (sameFile(r.inputs[index], outputPaths[index])) {
      JobOutcome refused = sameFileOutcome();
      report(index, refused);
      scheduler->finished(index, refused);
      return;
    }
    auto job = std::make_unique<EncodeJob>(
        inputs[index], targets[index], r.settings, nullptr,
        [&onEnd, index](const JobOutcome& o) { onEnd(index, o); });
    EncodeJob* raw = job.get();
    running[index] = std::move(job);
    startedAt[index] = now();
    raw->start();
    if (paused) raw->setPaused(true);
  });

  RawTerminal terminal(STDIN_FILENO);
  ControlKeys keys(terminal.active() ? STDIN_FILENO : -1, [&](KeyAction action) {
    if (action == KeyAction::TogglePause) {
      paused = !paused;
      for (auto& [index, job] : running) job->setPaused(paused);
      if (!r.settings.quiet) std::cerr << (paused ? "paused (space resumes)\n" : "resumed\n");
    } else if (action == KeyAction::Cancel) {
      scheduler->stopStarting();
      for (auto& [index, job] : running) job->cancel();
    }
  });
  if (!r.settings.quiet && terminal.active()) {
    std::cerr << "Encoding " << count << " files, " << std::min<std::size_t>(r.jobs, count)
              << " at a time (space pauses, q cancels)\n";
  }

  scheduler->begin();
  if (!scheduler->done()) loop.run();
  std::cout << batchSummary(*scheduler, count, now() - begin) << std::endl;
  return scheduler->succeeded() == count ? kExitSuccess : kExitFailed;
}

// Collects the names of Generate_ID3v1Genre.
class GenreSink : public vek::VekEncodeEvents {
 public:
  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override {
    if (ClearFlag) {
      names.clear();
    } else {
      names.push_back(Genre);
    }
  }
  std::vector<std::string> names;
};

GenreTable readGenres(vek::VekEncode& control, GenreSink& sink) {
  control.Generate_ID3v1Genre();
  return GenreTable(sink.names);
}

TagRead<Id3v1Fields> readV1(vek::VekEncode& control, const std::string& windows) {
  TagRead<Id3v1Fields> r;
  Id3v1Fields& f = r.fields;
  r.code = control.Read_ID3_v1_tag(windows, f.track, f.title, f.artist, f.album, f.year, f.genre,
                                   f.comment);
  return r;
}

TagRead<Id3v2Fields> readV2(vek::VekEncode& control, const std::string& windows) {
  TagRead<Id3v2Fields> r;
  Id3v2Fields& f = r.fields;
  r.code = control.Read_ID3_v2_tag(windows, f.track, f.title, f.artist, f.album, f.year, f.genre,
                                   f.comment, f.encodedBy, f.url, f.copyright, f.originalArtist,
                                   f.composer);
  return r;
}

// The fields a `tag set` starts from: those of the file, or the defaults of a
// file without that tag; nullopt when the read failed (printed).
template <typename Fields>
std::optional<Fields> currentFields(const TagRead<Fields>& read, TagMethod method,
                                    const std::string& posix) {
  if (read.code == 0) return read.fields;
  if (isNoTag(method, read.code)) return Fields{};
  failed(read.code, tagResultMessage(method, read.code, posix));
  return std::nullopt;
}

int runTagShow(const TagShowRequest& r) {
  auto file = windowsPath("tag show", r.file);
  if (!file) return kExitUsage;
  GenreSink sink;
  vek::VekEncode control(&sink);
  TagSource source{[&] { return readV1(control, *file); }, [&] { return readV2(control, *file); },
                   [&] { return readGenres(control, sink); }};
  CommandOutput output = showTags(source, r.file, r.json);
  std::cout << output.out;
  std::cerr << output.err;
  return output.exitCode;
}

int runTagSet(const TagSetRequest& r) {
  auto file = windowsPath("tag set", r.file);
  if (!file) return kExitUsage;
  GenreSink sink;
  vek::VekEncode control(&sink);

  std::optional<int32_t> genre;
  if (r.v1 && r.edits.genre) {
    GenreTable genres = readGenres(control, sink);
    genre = genres.find(*r.edits.genre);
    if (!genre) {
      return usageError("tag set", "--genre '" + *r.edits.genre +
                                       "' is not an ID3v1 genre name or number ('vek genres' "
                                       "lists them); give --v2 to write it to the ID3v2 tag only");
    }
  }

  // Read both first, so that a file that cannot be read is left as it was.
  std::optional<Id3v1Fields> v1;
  std::optional<Id3v2Fields> v2;
  if (r.v1) {
    auto current = currentFields(readV1(control, *file), TagMethod::ReadV1, r.file);
    if (!current) return kExitFailed;
    v1 = mergeV1(*current, r.edits, genre);
    for (const std::string& warning : v1Truncations(*v1)) {
      std::cerr << "vek: warning: " << warning << "\n";
    }
  }
  if (r.v2) {
    auto current = currentFields(readV2(control, *file), TagMethod::ReadV2, r.file);
    if (!current) return kExitFailed;
    v2 = mergeV2(*current, r.edits);
  }

  // ID3v2 first: its write replaces the whole file or leaves it unchanged,
  // and it may lengthen a file too short for an ID3v1 trailer.
  if (v2) {
    int32_t code = control.Write_ID3_v2_tag(*file, v2->track, v2->title, v2->artist, v2->album,
                                            v2->year, v2->genre, v2->comment, v2->encodedBy,
                                            v2->url, v2->copyright, v2->originalArtist,
                                            v2->composer);
    if (code != 0) return failed(code, tagResultMessage(TagMethod::WriteV2, code, r.file));
  }
  if (v1) {
    int32_t code = control.Write_ID3_v1_tag(*file, v1->track, v1->title, v1->artist, v1->album,
                                            v1->year, v1->genre, v1->comment);
    if (code != 0) return failed(code, tagResultMessage(TagMethod::WriteV1, code, r.file));
  }
  return kExitSuccess;
}

int runTagRemove(const TagRemoveRequest& r) {
  auto file = windowsPath("tag remove", r.file);
  if (!file) return kExitUsage;
  vek::VekEncode control;
  if (r.v2) {
    int32_t code = control.Remove_ID3V2_tag(*file);
    if (code != 0) return failed(code, tagResultMessage(TagMethod::RemoveV2, code, r.file));
  }
  if (r.v1) {
    int32_t code = control.Remove_ID3V1_tag(*file);
    if (code != 0 && !isNoTag(TagMethod::RemoveV1, code)) {
      return failed(code, tagResultMessage(TagMethod::RemoveV1, code, r.file));
    }
  }
  return kExitSuccess;
}

int runGenres() {
  GenreSink sink;
  vek::VekEncode control(&sink);
  GenreTable genres = readGenres(control, sink);
  for (std::size_t i = 0; i < genres.names().size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu", i);
    std::cout << number << " " << genres.names()[i] << "\n";
  }
  return kExitSuccess;
}

// True when GTK can open a display. A variable that names a display is not
// enough: the server may be gone or refuse us, and the control's About then
// returns at once without a box.
bool haveDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;
  return gtk_init_check(nullptr, nullptr);
}

int runAbout(const AboutRequest& r) {
  if (!r.text && haveDisplay()) {
    vek::VekEncode control;
    control.About();
    return kExitSuccess;
  }
  // The box's text ends in CR LF, as the box shows it; a terminal's lines end
  // in LF.
  std::string_view text = control::kAboutText;
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  std::cout << control::kControlTitle << "\n"
            << vek::settings::kVendorName << "\n"
            << vek::settings::kVendorUrl << "\n"
            << vek::settings::kSupportAddress << "\n\n"
            << text << "\n\n"
            << vek::settings::kRightsNotice << "\n";
  return kExitSuccess;
}

int runExample(const ExampleRequest& r) {
  std::string problem = writeExampleWav(r.output, r.seconds);
  if (!problem.empty()) {
    std::cerr << "vek: " << problem << "\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

int dispatch(const Request& request) {
  return std::visit(
      [](const auto& r) -> int {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, EncodeRequest>) return runEncode(r);
        if constexpr (std::is_same_v<T, BatchRequest>) return runBatch(r);
        if constexpr (std::is_same_v<T, TagShowRequest>) return runTagShow(r);
        if constexpr (std::is_same_v<T, TagSetRequest>) return runTagSet(r);
        if constexpr (std::is_same_v<T, TagRemoveRequest>) return runTagRemove(r);
        if constexpr (std::is_same_v<T, GenresRequest>) return runGenres();
        if constexpr (std::is_same_v<T, AboutRequest>) return runAbout(r);
        if constexpr (std::is_same_v<T, ExampleRequest>) return runExample(r);
      },
      request);
}

}  // namespace

int runVek(const std::vector<std::string>& args) {
  ParseOutcome parsed = parseCommandLine(args);
  std::cout << parsed.out;
  std::cerr << parsed.err;
  if (!parsed.request) return parsed.exitCode;
  try {
    return dispatch(*parsed.request);
  } catch (const vek::ControlError& e) {
    // The control's machinery failed (deploying or loading its libraries).
    return failed(e.number(), e.description());
  }
}

}  // namespace vek::cli
