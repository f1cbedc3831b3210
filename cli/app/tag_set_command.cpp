// vek tag set: the edits merged into the tags read from the file, ID3v2
// first, under the session lock held from the first read to the last write.
#include "cli/app/commands.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <vek/VekEncode.h>
#include <vek/environment.h>

#include "cli/app/command_line.h"
#include "cli/app/command_steps.h"
#include "cli/app/tag_steps.h"
#include "cli/core/exit_codes.h"
#include "cli/io/stop_signals.h"
#include "cli/tags/file_kind.h"
#include "cli/tags/tag_fields.h"
#include "cli/tags/tag_show.h"
#include "cli/tags/tag_write_guard.h"

namespace vek::cli {

namespace {

// The ID3v2 fields as the UTF-8 code page reads them, where nothing is lost:
// under a single-byte page they show which fields the page cannot keep. The
// page is looked up at each conversion, so the same control and engine read
// in UTF-8 while the variable says so; nullopt when the read fails.
std::optional<Id3v2Fields> readV2Whole(vek::VekEncode& control, const std::string& windows) {
  const char* page = std::getenv("VEK_ANSI_CODEPAGE");
  const std::string saved = page != nullptr ? page : "";
  ::setenv("VEK_ANSI_CODEPAGE", "UTF-8", 1);
  TagRead<Id3v2Fields> read = readV2(control, windows);
  if (page != nullptr) {
    ::setenv("VEK_ANSI_CODEPAGE", saved.c_str(), 1);
  } else {
    ::unsetenv("VEK_ANSI_CODEPAGE");
  }
  if (read.code != 0) return std::nullopt;
  return read.fields;
}

// The fields a `tag set` starts from: those of the file, or the defaults of a
// file without that tag; nullopt when the read failed (printed).
template <typename Fields>
std::optional<Fields> currentFields(const TagRead<Fields>& read, TagMethod method, const std::string& posix) {
  if (read.code == 0) return read.fields;
  if (isNoTag(method, read.code)) return Fields{};
  failed(read.code, tagResultMessage(method, read.code, posix));
  return std::nullopt;
}

// A tag written into a WAV, AIFF, FLAC or Ogg file breaks that file's format
// for the programs that read it.
bool refusedContainer(const TagSetRequest& r, const std::string& posix) {
  if (r.force) return false;
  const std::optional<std::string> kind = otherContainer(posix);
  if (!kind) return false;
  std::cerr << "vek: " << posix << ": not an MP3 file (it begins as a " << *kind
            << " file, whose format a tag would break); give --force to write the tags anyway\n";
  return true;
}

// The ID3v1 number of --genre, when the ID3v1 tag is written; false when the
// name is none of the list (the usage error printed).
bool findV1Genre(const TagSetRequest& r, vek::VekEncode& control, GenreSink& sink, std::optional<int32_t>& genre) {
  if (!r.v1 || !r.edits.genre) return true;
  GenreTable genres = readGenres(control, sink);
  genre = genres.find(*r.edits.genre);
  if (genre) return true;
  usageError("tag set", "--genre '" + *r.edits.genre +
                            "' is not an ID3v1 genre name or number ('vek genres' "
                            "lists them); give --v2 to write it to the ID3v2 tag only");
  return false;
}

// The file's ID3v1 fields with the edits, and warnings for what the tag
// cannot hold; nullopt when the read failed (printed).
std::optional<Id3v1Fields> editedV1(const TagSetRequest& r, const std::string& posix, vek::VekEncode& control,
                                    const std::string& windows, std::optional<int32_t> genre) {
  auto current = currentFields(readV1(control, windows), TagMethod::ReadV1, posix);
  if (!current) return std::nullopt;
  Id3v1Fields v1 = mergeV1(*current, r.edits, genre);
  warnAll(v1Truncations(v1));
  warnAll(v1Substitutions(v1));
  return v1;
}

// The file's ID3v2 fields with the edits, and warnings for what the code
// page loses; nullopt when the read failed (printed).
std::optional<Id3v2Fields> editedV2(const TagSetRequest& r, const std::string& posix, vek::VekEncode& control,
                                    const std::string& windows) {
  auto current = currentFields(readV2(control, windows), TagMethod::ReadV2, posix);
  if (!current) return std::nullopt;
  Id3v2Fields v2 = mergeV2(*current, r.edits);
  if (!vek::codePageIsUtf8()) {
    if (auto whole = readV2Whole(control, windows)) warnAll(v2Losses(*whole, r.edits));
  }
  return v2;
}

// ID3v2 first: its write replaces the whole file or leaves it unchanged,
// and it may lengthen a file too short for an ID3v1 trailer.
int writeEditedTags(const std::string& posix, vek::VekEncode& control, TagWriteSession& session,
                    const std::string& windows, const std::optional<Id3v1Fields>& v1,
                    const std::optional<Id3v2Fields>& v2) {
  if (stopRequested()) return tagCommandStopped();
  if (v2) {
    warnAll(inPlaceRewriteWarnings(posix, true));
    int32_t code =
        control.Write_ID3_v2_tag(windows, v2->track, v2->title, v2->artist, v2->album, v2->year, v2->genre, v2->comment,
                                 v2->encodedBy, v2->url, v2->copyright, v2->originalArtist, v2->composer);
    if (code != 0) return tagWriteFailed(TagMethod::WriteV2, code, posix);
    // The write put a new file under the name.
    if (v1 && !session.follow()) return tagFileInUse(TagMethod::WriteV1, posix, DoneBefore::Id3v2Tag);
  }
  if (v1 && stopRequested()) return tagCommandStopped();
  if (v1) {
    if (id3v1WriteRewrites(posix)) warnAll(inPlaceRewriteWarnings(posix, false));
    int32_t code = control.Write_ID3_v1_tag(windows, v1->track, v1->title, v1->artist, v1->album, v1->year, v1->genre,
                                            v1->comment);
    if (code != 0)
      return tagWriteFailed(TagMethod::WriteV1, code, posix, v2 ? DoneBefore::Id3v2Tag : DoneBefore::Nothing);
  }
  return kExitSuccess;
}

int setTags(const TagSetRequest& r, const std::string& posix) {
  auto file = windowsPath("tag set", posix);
  if (!file) return kExitUsage;
  if (auto problem = unexpressibleEdit(r.edits)) return usageError("tag set", *problem);
  if (refusedSharedLink(posix)) return kExitFailed;
  if (refusedContainer(r, posix)) return kExitFailed;
  removeLeftoverTemporaries(posix);
  // Held from the first read to the last write: see tag_write_guard.h.
  TagWriteSession session(posix);
  if (!session.begin()) return tagFileInUse(r.v2 ? TagMethod::WriteV2 : TagMethod::WriteV1, posix);
  GenreSink sink;
  vek::VekEncode control(&sink);
  std::optional<int32_t> genre;
  if (!findV1Genre(r, control, sink, genre)) return kExitUsage;

  // Read both first, so that a file that cannot be read is left as it was.
  std::optional<Id3v1Fields> v1;
  std::optional<Id3v2Fields> v2;
  if (r.v1) {
    v1 = editedV1(r, posix, control, *file, genre);
    if (!v1) return kExitFailed;
  }
  if (r.v2) {
    v2 = editedV2(r, posix, control, *file);
    if (!v2) return kExitFailed;
  }
  return writeEditedTags(posix, control, session, *file, v1, v2);
}

}  // namespace

int runTagSet(const TagSetRequest& r) {
  return forEachTagFile("tag set", r.files, [&](const std::string& posix) { return setTags(r, posix); });
}

}  // namespace vek::cli
