// See encode_flow.h.
#include "cli/encode/encode_flow.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>

#include <vek/messages.h>

#include "cli/io/stop_signals.h"
#include "cli/tags/source_tags.h"

namespace vek::cli {

std::optional<EncodeTarget> encodeTarget(const std::string& output, PrivateTempDir& temp, const std::string& stem,
                                         std::string& error) {
  if (output != "-") return EncodeTarget{output, false};
  std::optional<std::string> path = temp.pathFor(stem + ".mp3", error);
  if (!path) return std::nullopt;
  return EncodeTarget{*path, true};
}

EncodeTagWriter::EncodeTagWriter(const EncodeExtras& extras) : extras_(extras) {}

EncodeTagWriter::~EncodeTagWriter() = default;

void EncodeTagWriter::ID3v1GenreList(bool& ClearFlag, std::string& Genre) {
  if (ClearFlag) {
    names_.clear();
  } else {
    names_.push_back(Genre);
  }
}

vek::VekEncode& EncodeTagWriter::control() {
  if (!control_) control_ = std::make_unique<vek::VekEncode>(this);
  return *control_;
}

const GenreTable& EncodeTagWriter::genres() {
  if (!genres_) {
    control().Generate_ID3v1Genre();
    genres_.emplace(names_);
  }
  return *genres_;
}

std::optional<std::string> EncodeTagWriter::check() {
  const auto& genre = extras_.tags.genre;
  if (!extras_.writeV1() || !genre || genres().find(*genre)) return std::nullopt;
  return "--genre '" + *genre +
         "' is not an ID3v1 genre name or number ('vek genres' lists them); give --v2 to write "
         "it to the ID3v2 tag only";
}

JobOutcome EncodeTagWriter::write(const std::string& windowsPath, const std::string& shown, const TagEdits& sourceTags,
                                  std::vector<std::string>& warnings, const std::function<bool()>& afterRewrite) {
  TagEdits edits = extras_.tagsFromInput ? withSourceTags(extras_.tags, sourceTags) : extras_.tags;
  if (edits.empty()) return {};
  vek::VekEncode& c = control();
  if (extras_.writeV2()) {
    Id3v2Fields f = mergeV2(Id3v2Fields{}, edits);
    int32_t code = c.Write_ID3_v2_tag(windowsPath, f.track, f.title, f.artist, f.album, f.year, f.genre, f.comment,
                                      f.encodedBy, f.url, f.copyright, f.originalArtist, f.composer);
    if (code != 0) return {code, tagResultMessage(TagMethod::WriteV2, code, shown)};
    if (extras_.writeV1() && !afterRewrite()) {
      return {kV1CannotOpen, tagResultMessage(TagMethod::WriteV1, kV1CannotOpen, shown)};
    }
  }
  // Each write is whole or none; a stop between them leaves the second out.
  if (stopRequested()) return {kResultUserAbort, vek::resultMessage(kResultUserAbort)};
  if (extras_.writeV1()) {
    // A source's track or genre that ID3v1 cannot hold is left out of it
    // (the ID3v2 tag keeps the text); the command line's were checked.
    TagEdits v1 = edits;
    if (v1.track && !parseV1Track(*v1.track)) v1.track.reset();
    std::optional<int32_t> genre;
    if (v1.genre) genre = genres().find(*v1.genre);
    Id3v1Fields f = mergeV1(Id3v1Fields{}, v1, genre);
    for (const std::string& w : v1Truncations(f)) warnings.push_back(w);
    int32_t code = c.Write_ID3_v1_tag(windowsPath, f.track, f.title, f.artist, f.album, f.year, f.genre, f.comment);
    if (code != 0) return {code, tagResultMessage(TagMethod::WriteV1, code, shown)};
  }
  return {};
}

std::string deliverToStdout(const std::string& path) {
  // A reader that goes away stops the run (SIGPIPE is ignored: the write
  // fails with EPIPE, and vek removes its files).
  return copyFileTo(path, STDOUT_FILENO);
}

ReaderGoneWatch::ReaderGoneWatch(int fd)
    : source_(g_unix_fd_add(fd, G_IO_ERR, reinterpret_cast<GUnixFDSourceFunc>(&ReaderGoneWatch::onCondition), this)) {}

ReaderGoneWatch::~ReaderGoneWatch() {
  if (source_ != 0) g_source_remove(source_);
}

int ReaderGoneWatch::onCondition(int, unsigned condition, void* data) {
  auto* self = static_cast<ReaderGoneWatch*>(data);
  self->source_ = 0;
  // A pipe whose reader has gone polls as an error; a hangup (a terminal
  // gone) is for SIGHUP to report.
  if (condition & G_IO_ERR) requestStop(SIGPIPE);
  return G_SOURCE_REMOVE;
}

}  // namespace vek::cli
