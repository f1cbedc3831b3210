// See tag_fields.h.
#include "cli/tags/tag_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include <vek/environment.h>
#include <vek/result_codes.h>

#include "cli/core/text_util.h"
#include "cli/report/failure_causes.h"

namespace vek::cli {

namespace {

// Works byte by byte. The unsigned char parameter matters: tolower is undefined for the negative
// values that bytes above 127 have where char is signed.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// An unset edit leaves the field alone, while one set to the empty text overwrites it; that is how
// a field is cleared.
template <typename T>
void take(T& field, const std::optional<std::string>& edit) {
  if (edit) field = *edit;
}

}  // namespace

std::optional<int32_t> GenreTable::find(const std::string& nameOrNumber) const {
  // This test must come before the digit test, which an empty text would pass too.
  if (nameOrNumber.empty()) return kNoGenre;
  // Text of digits alone is taken as a number and never looked up as a name. A sign is no digit,
  // so "-1" goes to the name search.
  if (nameOrNumber.find_first_not_of("0123456789") == std::string::npos) {
    int32_t n = 0;
    auto [p, ec] = std::from_chars(nameOrNumber.data(), nameOrNumber.data() + nameOrNumber.size(), n);
    // from_chars reports a number too large for int32_t through ec, so it is refused rather than
    // wrapped. In a table of 100 names "99" is accepted and "100" is not; leading zeros do no
    // harm, as "017" gives 17.
    if (ec == std::errc() && n >= 0 && static_cast<std::size_t>(n) < names_.size()) return n;
    return std::nullopt;
  }
  std::string wanted = lower(nameOrNumber);
  // If two names differ only in letter case, the lower number wins.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (lower(names_[i]) == wanted) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

std::string GenreTable::name(int32_t number) const {
  // Numbers read from a file may lie outside the table, so both ends are checked before indexing.
  if (number < 0 || static_cast<std::size_t>(number) >= names_.size()) return {};
  return names_[number];
}

// Starts from a copy of the current tag, so whatever was not given survives the rewrite.
Id3v1Fields mergeV1(const Id3v1Fields& current, const TagEdits& edits, std::optional<int32_t> genre) {
  Id3v1Fields f = current;
  // ID3v1 holds the track as a number. Text from which parseV1Track gets none is stored as 0,
  // which means no track, and replaces the current number.
  if (edits.track) f.track = parseV1Track(*edits.track).value_or(0);
  take(f.title, edits.title);
  take(f.artist, edits.artist);
  take(f.album, edits.album);
  take(f.year, edits.year);
  take(f.comment, edits.comment);
  // The genre text in the edits is not read here: the caller resolves it first, for instance with
  // GenreTable::find, and an unset number keeps the current genre.
  if (genre) f.genre = *genre;
  return f;
}

Id3v2Fields mergeV2(const Id3v2Fields& current, const TagEdits& edits) {
  Id3v2Fields f = current;
  take(f.track, edits.track);
  take(f.title, edits.title);
  take(f.artist, edits.artist);
  take(f.album, edits.album);
  take(f.year, edits.year);
  take(f.genre, edits.genre);
  take(f.comment, edits.comment);
  take(f.encodedBy, edits.encodedBy);
  take(f.url, edits.url);
  take(f.copyright, edits.copyright);
  take(f.originalArtist, edits.originalArtist);
  take(f.composer, edits.composer);
  return f;
}

std::vector<std::string> v1Truncations(const Id3v1Fields& f) {
  // The text pointers refer into the caller's fields, so a Limit is good only during this call.
  struct Limit {
    const char* name;
    const std::string* text;
    std::size_t max;
  };
  // ID3v1 stores a track number in the last two bytes of the comment, a zero byte and the number,
  // which leaves the comment 28 of its 30.
  const Limit limits[] = {
      {"title", &f.title, 30},
      {"artist", &f.artist, 30},
      {"album", &f.album, 30},
      {"year", &f.year, 4},
      {"comment", &f.comment, f.track != 0 ? 28u : 30u},
  };
  std::vector<std::string> warnings;
  for (const Limit& l : limits) {
    // The length is taken from characterCount and not from size(), because a UTF-8 character can
    // take several bytes. A text of exactly the limit gives no warning.
    if (vek::characterCount(*l.text) > l.max) {
      // Only a comment beside a track number has the limit 28, so that value also decides whether
      // the hint about 30 is added.
      warnings.push_back(std::string("the ID3v1 ") + l.name + " keeps its first " + std::to_string(l.max) +
                         " characters" + (l.max == 28 ? " (30 without a track number)" : ""));
    }
  }
  return warnings;
}

namespace {

// The options of `tag set` with the edits they give, in the order of --help.
struct EditField {
  const char* option;
  const char* v2Name;
  // Points to the optional itself, hence the two steps at the uses: *edit tells whether the option
  // was given, **edit is its text.
  const std::optional<std::string>* edit;
};

// The entries point into the argument, which must outlive the vector; do not pass a temporary and
// keep the result. The order is relied on as well: v2Losses pairs these entries with its own list
// by index.
std::vector<EditField> editFields(const TagEdits& e) {
  return {{"--title", "title", &e.title},
          {"--artist", "artist", &e.artist},
          {"--album", "album", &e.album},
          {"--year", "year", &e.year},
          {"--track", "track", &e.track},
          {"--genre", "genre", &e.genre},
          {"--comment", "comment", &e.comment},
          {"--composer", "composer", &e.composer},
          {"--original-artist", "original artist", &e.originalArtist},
          {"--copyright", "copyright", &e.copyright},
          {"--url", "URL", &e.url},
          {"--encoded-by", "encoded-by", &e.encodedBy}};
}

std::string pageNote() { return "the code page " + vek::codePageName() + " (VEK_ANSI_CODEPAGE)"; }

}  // namespace

// Stops at the first text that does not fit, in the order of editFields, so a command with several
// such texts names just one option.
std::optional<std::string> unexpressibleEdit(const TagEdits& edits) {
  for (const EditField& f : editFields(edits)) {
    if (!*f.edit) continue;
    if (auto lacking = vek::codePageLacks(**f.edit)) {
      return std::string(f.option) + " holds " + *lacking + ", which " + pageNote() +
             " cannot express; unset VEK_ANSI_CODEPAGE to use UTF-8";
    }
  }
  return std::nullopt;
}

std::vector<std::string> v1Substitutions(const Id3v1Fields& f) {
  std::vector<std::string> warnings;
  // The reverse of the test in v2Losses: for a given code page at most one of the two functions
  // has warnings to give.
  if (!vek::codePageIsUtf8()) return warnings;
  const std::pair<const char*, const std::string*> fields[] = {
      {"title", &f.title}, {"artist", &f.artist}, {"album", &f.album}, {"year", &f.year}, {"comment", &f.comment}};
  // Must agree with the comment limit in v1Truncations, or a character could be reported both as
  // cut and as replaced, or not at all.
  const std::size_t commentLimit = f.track != 0 ? 28 : 30;
  // The limit is chosen by the address of the field and not by its content, so a title with the
  // same text as the year still gets 30 and not 4.
  for (const auto& [name, text] : fields) {
    // Only the characters the tag keeps: a cut one is warned about as cut.
    const std::size_t limit = text == &f.year ? 4 : text == &f.comment ? commentLimit : 30;
    if (auto lacking = vek::firstOutsideLatin1(*text, limit)) {
      warnings.push_back(std::string("the ID3v1 ") + name + " holds " + *lacking +
                         ", which ID3v1 (ISO-8859-1) lacks: it gets '?' in its place");
    }
  }
  return warnings;
}

std::vector<std::string> v2Losses(const Id3v2Fields& whole, const TagEdits& edits) {
  std::vector<std::string> warnings;
  if (vek::codePageIsUtf8()) return warnings;
  // Must keep the order of editFields, since texts[k] is the current value of the field that
  // fields[k] describes. Swapping or adding an entry in one list alone would put the wrong name in
  // a warning or read past the end.
  const std::string* texts[] = {&whole.title,          &whole.artist,    &whole.album,   &whole.year,
                                &whole.track,          &whole.genre,     &whole.comment, &whole.composer,
                                &whole.originalArtist, &whole.copyright, &whole.url,     &whole.encodedBy};
  const auto fields = editFields(edits);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // The old text of a field being replaced is dropped anyway, so only untouched fields can lose
    // characters unasked. The new text is the concern of unexpressibleEdit.
    if (*fields[k].edit) continue;
    if (auto lacking = vek::codePageLacks(*texts[k])) {
      warnings.push_back(std::string("the ID3v2 ") + fields[k].v2Name + " holds " + *lacking + ", which " + pageNote() +
                         " cannot express: rewriting the tag puts '?' in its place");
    }
  }
  return warnings;
}

nlohmann::ordered_json tagsToJson(const std::optional<Id3v1Fields>& v1, const std::optional<Id3v2Fields>& v2,
                                  const GenreTable& genres) {
  // The ordered variant keeps the keys as inserted; plain nlohmann::json would sort them by name.
  nlohmann::ordered_json out;
  if (v1) {
    // Track and Genre go out as the stored numbers, including 0 and the no-genre value, which the
    // text listing hides. GenreName is empty when the number lies outside the table.
    out["id3v1"] = {{"Track", v1->track},
                    {"Title", v1->title},
                    {"Artist", v1->artist},
                    {"Album", v1->album},
                    {"Year", v1->year},
                    {"Genre", v1->genre},
                    {"GenreName", genres.name(v1->genre)},
                    {"Comment", v1->comment}};
  } else {
    // An explicit null keeps the key present, so readers of the JSON find both keys whichever tags
    // the file has.
    out["id3v1"] = nullptr;
  }
  if (v2) {
    out["id3v2"] = {{"Track", v2->track},
                    {"Title", v2->title},
                    {"Artist", v2->artist},
                    {"Album", v2->album},
                    {"Year", v2->year},
                    {"Genre", v2->genre},
                    {"Comment", v2->comment},
                    {"EncodedBy", v2->encodedBy},
                    {"URL", v2->url},
                    {"Copyright", v2->copyright},
                    {"OriginalArtist", v2->originalArtist},
                    {"Composer", v2->composer}};
  } else {
    out["id3v2"] = nullptr;
  }
  return out;
}

namespace {

using Listing = std::vector<std::pair<const char*, std::string>>;

// One tag's lines: the fields that hold text (blank padding is not text).
void listTag(std::ostringstream& out, const char* kind, const std::optional<Listing>& fields, bool unreadable = false) {
  // Tested before the missing fields: an unreadable tag without fields would otherwise be reported
  // as no tag at all.
  if (unreadable) {
    out << kind << " tag: cannot be read.\n";
    return;
  }
  if (!fields) {
    out << "No " << kind << " tag.\n";
    return;
  }
  out << kind << " tag:\n";
  bool any = false;
  for (const auto& [label, value] : *fields) {
    // Only trailing padding is trimmed. A field that is empty after that gets no line, and callers
    // use this to hide one by passing an empty text.
    std::string shown = trimRight(value);
    if (shown.empty()) continue;
    char padded[32];
    // Two spaces and a label padded to 17 make 19 characters, so the values line up and the buffer
    // of 32 has room. The longest label, "Original artist", has 15; a label over 29 would be cut.
    std::snprintf(padded, sizeof padded, "  %-17s", label);
    out << padded << shown << '\n';
    any = true;
  }
  // Keeps a tag that exists but is blank distinct from a missing one.
  if (!any) out << "  (no field holds text)\n";
}

}  // namespace

std::string tagsToText(const std::optional<Id3v1Fields>& v1, const std::optional<Id3v2Fields>& v2,
                       const GenreTable& genres, bool v2Unreadable) {
  std::optional<Listing> v1Lines, v2Lines;
  if (v1) {
    // A track of 0 and the blank genre (kNoGenre) both mean "none".
    std::string genre = trimRight(genres.name(v1->genre));
    // A number outside the table has an empty name and is hidden too, so the listing shows no bare
    // number.
    if (v1->genre == kNoGenre || genre.empty()) {
      genre.clear();
    } else {
      // Genre 17 named "Rock" is shown as "Rock (17)", the number being what the tag really holds.
      genre += " (" + std::to_string(v1->genre) + ")";
    }
    v1Lines = Listing{{"Title", v1->title},
                      {"Artist", v1->artist},
                      {"Album", v1->album},
                      {"Year", v1->year},
                      {"Track", v1->track != 0 ? std::to_string(v1->track) : ""},
                      {"Genre", genre},
                      {"Comment", v1->comment}};
  }
  if (v2) {
    v2Lines = Listing{{"Title", v2->title},         {"Artist", v2->artist},     {"Album", v2->album},
                      {"Year", v2->year},           {"Track", v2->track},       {"Genre", v2->genre},
                      {"Comment", v2->comment},     {"Composer", v2->composer}, {"Original artist", v2->originalArtist},
                      {"Copyright", v2->copyright}, {"URL", v2->url},           {"Encoded by", v2->encodedBy}};
  }
  std::ostringstream out;
  listTag(out, "ID3v1", v1Lines);
  // Only the ID3v2 listing can be marked unreadable; for ID3v1 the parameter keeps its default of
  // false.
  listTag(out, "ID3v2", v2Lines, v2Unreadable);
  return out.str();
}

bool isNoTag(TagMethod method, int32_t code) {
  // The method is looked at first because a code has a meaning only together with its method. The
  // writes and RemoveV2 take the default, so no code of theirs counts as a missing tag.
  switch (method) {
    case TagMethod::ReadV1: return code == kV1NoTag || code == kV1TooShort;
    case TagMethod::ReadV2: return code == kV2NoTag;
    case TagMethod::RemoveV1: return code == kV1TooShort;
    default: return false;
  }
}

std::string tagResultMessage(TagMethod method, int32_t code, const std::string& file) {
  const std::string f = "'" + file + "'";
  // These texts are built before the code is looked at, so readCause runs on every call, whichever
  // message is returned.
  const std::string cannotRead = "cannot open " + f + " for reading: " + readCause(file);
  const std::string tooShort = f + " is shorter than 128 bytes, too short for an ID3v1 tag";
  const std::string readOnly = f + " is read-only; make it writable (chmod u+w) and try again";
  const std::string noTemp =
      "no temporary file can be made in the deployment folder under $TMPDIR; " + f + " is unchanged";
  const std::string tempWrite =
      "the temporary copy of " + f + " cannot be written (is the disk full?); the file is unchanged";
  const std::string replace = "the rewritten " + f + " cannot be put in place of the old one; the file is unchanged";
  switch (method) {
    case TagMethod::ReadV1:
      if (code == kV1CannotOpen) return cannotRead;
      if (code == kV1NoTag) return f + " has no ID3v1 tag";
      if (code == kV1TooShort) return tooShort;
      break;
    case TagMethod::WriteV1:
    case TagMethod::RemoveV1:
      if (code == kV1CannotOpen)
        return "cannot open " + f + " for writing; check that it exists and that no other program holds it";
      if (code == kV1IoFailed) return "cannot read the end of " + f;
      if (code == kV1TooShort) return tooShort;
      if (code == kV1ReadOnly) return readOnly;
      break;
    case TagMethod::ReadV2:
      if (code == kV2CannotOpen) return cannotRead;
      if (code == kV2NoTag) return f + " has no ID3v2 tag";
      if (code == kV2DamagedHeader)
        return "the header of the ID3v2 tag of " + f + " is damaged, so the tag cannot be read";
      break;
    case TagMethod::WriteV2:
    case TagMethod::RemoveV2:
      if (code == kV2ReadOnly) return readOnly;
      if (code == kV2NoTempFile) return noTemp;
      // Writing and removing share this case but need different words. The test below is reached
      // with this code only for RemoveV2, as WriteV2 has returned here.
      if (code == kV2OldTagUnreadable && method == TagMethod::WriteV2)
        return "the old ID3v2 tag of " + f + " cannot be read; the file is unchanged";
      if (code == kV2OldTagUnreadable) {
        return "the size of the ID3v2 tag of " + f +
               " cannot be trusted (its header is damaged), so the tag cannot be removed; the file "
               "is unchanged";
      }
      if (code == kV2HeaderNotWritten || code == kV2TempWriteFailed) return tempWrite;
      if (code == kV2TargetUnreadable) return cannotRead;
      if (code == kV2CopyBackFailed) return replace;
      // For RemoveV2 this code matches nothing and ends in the general message, since advice to
      // remove the tag first would make no sense there.
      if (code == kV2FrameTooLarge && method == TagMethod::WriteV2) {
        return "a frame of the old ID3v2 tag of " + f +
               " is larger than 64000 bytes; remove the tag first ('vek tag remove --v2')";
      }
      break;
  }
  // Every code that its method's case does not list ends here, so the caller gets a message with
  // the raw number and never an empty text. Success is not singled out: call this for failures
  // only.
  return "the tag operation on " + f + " failed with code " + std::to_string(code);
}

}  // namespace vek::cli
