// The tag commands of the engine's command table (see tag_commands.h): each
// keyword with the routine that serves it, and the module-wide stores they
// share (Id3v1Store, Id3v2Store, TempFolder, the counted allocator).
//
// Arguments arrive as machine words: a number sign-extended, a text or buffer
// as a pointer. The engine checks no length; a null text is taken as "" and a
// null buffer receives nothing.
#include "engine/tags/tag_commands.h"

#include <cstring>
#include <new>
#include <string_view>

#include "engine/tags/counted_alloc.h"
#include "engine/tags/genres.h"
#include "engine/tags/id3v1.h"
#include "engine/tags/id3v24_frames.h"
#include "engine/tags/id3v2_reader.h"
#include "engine/tags/id3v2_store.h"
#include "engine/tags/id3v2_writer.h"
#include "engine/tags/temp_file.h"

namespace vek::tags {

// The reader's own result names must keep the numbers callers are told.
static_assert(kV2Read == vek::kV2Read && kV2CannotOpen == vek::kV2CannotOpen && kV2NoTag == vek::kV2NoTag &&
              kV2DamagedHeader == vek::kV2DamagedHeader);

namespace {

const char* textArg(intptr_t arg) {
  const auto* text = reinterpret_cast<const char*>(arg);
  return text == nullptr ? "" : text;
}

int32_t numberArg(intptr_t arg) { return static_cast<int32_t>(arg); }

void copyOut(intptr_t buffer, std::string_view text) {
  auto* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr) return;
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

// ID3v1.

constexpr std::size_t kV1TextLimit = 30, kV1YearLimit = 4, kV1ShortCommentLimit = 28;

int32_t getId3v1(intptr_t path, intptr_t, intptr_t) { return readId3v1(textArg(path), id3v1Store()); }
int32_t setId3v1(intptr_t path, intptr_t, intptr_t) { return writeId3v1(textArg(path), id3v1Store()); }
int32_t removeId3v1Command(intptr_t path, intptr_t, intptr_t) { return removeId3v1(textArg(path)); }

int32_t v1Genre(intptr_t, intptr_t, intptr_t) { return id3v1Store().genre; }
int32_t v1Track(intptr_t, intptr_t, intptr_t) { return id3v1Store().track; }

template <char (Id3v1Store::*field)[kV1FieldBuffer]>
int32_t fetchV1(intptr_t buffer, intptr_t, intptr_t) {
  copyOut(buffer, id3v1Store().*field);
  return 0;
}

template <char (Id3v1Store::*field)[kV1FieldBuffer], std::size_t limit>
int32_t setV1(intptr_t text, intptr_t, intptr_t) {
  setV1Text(id3v1Store().*field, textArg(text), limit);
  return 0;
}

// The comment's cut follows the track as it stands when the comment arrives.
int32_t setV1Comment(intptr_t text, intptr_t, intptr_t) {
  Id3v1Store& store = id3v1Store();
  setV1Text(store.comment, textArg(text), store.track == 0 ? kV1TextLimit : kV1ShortCommentLimit);
  return 0;
}

int32_t setV1Track(intptr_t number, intptr_t, intptr_t) {
  id3v1Store().track = numberArg(number);
  return 0;
}

int32_t setV1Genre(intptr_t number, intptr_t, intptr_t) {
  id3v1Store().genre = numberArg(number);
  return 0;
}

// The index travels in arg3. An index outside the table gives an empty name
// and result 1; the control never asks for one.
int32_t generateGenre(intptr_t buffer, intptr_t, intptr_t index) {
  const int32_t i = numberArg(index);
  if (i < 0 || i >= kGenreCount) {
    copyOut(buffer, "");
    return 1;
  }
  copyOut(buffer, kGenreNames[static_cast<std::size_t>(i)]);
  return 0;
}

// Any failure inside a command that works on a file (out of memory, or any
// other exception a library call raises) gives that command's failure result,
// never a success: the temporary-file guards delete what the command made, and
// the target is replaced only as its very last step.
template <CommandHandler run, int32_t failure>
int32_t failsOnException(intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  try {
    return run(arg1, arg2, arg3);
  } catch (...) {
    return failure;
  }
}

// ID3v2.

int32_t getId3v2(intptr_t path, intptr_t, intptr_t) { return readId3v2(textArg(path), id3v2Store()); }
int32_t setId3v2(intptr_t path, intptr_t, intptr_t) { return writeId3v2(textArg(path), id3v2Store()); }
int32_t removeId3v2Command(intptr_t path, intptr_t, intptr_t) { return removeId3v2(textArg(path)); }

template <Field field>
int32_t sizeV2(intptr_t, intptr_t, intptr_t) {
  return id3v2Store()[field].size;
}

// The frames the last "setid3v2" left out (id3v24_frames.h): the size of the
// list, then the list into a buffer of at least that size plus one.
int32_t leftOutSize(intptr_t, intptr_t, intptr_t) { return static_cast<int32_t>(leftOutFrames().size()); }
int32_t fetchLeftOut(intptr_t buffer, intptr_t, intptr_t) {
  copyOut(buffer, leftOutFrames());
  return 0;
}

template <Field field>
int32_t fetchV2(intptr_t buffer, intptr_t, intptr_t) {
  copyOut(buffer, textOf(id3v2Store()[field]));
  return 0;
}

template <Field field>
int32_t setV2(intptr_t text, intptr_t, intptr_t) {
  storeText(id3v2Store()[field], textArg(text));
  return 0;
}

// Gives back every field's text and sets every size to 0. The result is the
// number of counted buffers still taken afterwards, 0 when nothing is left:
// the control ignores it; a caller can use it to see that nothing leaks.
int32_t cleanupV2(intptr_t, intptr_t, intptr_t) {
  releaseStore(id3v2Store());
  return nalloc();
}

int32_t defineTempFolder(intptr_t folder, intptr_t, intptr_t) {
  TempFolder = textArg(folder);
  return 0;
}

using S = Id3v1Store;
using F = Field;

constexpr TagCommand kCommands[] = {
    {"getid3v1", failsOnException<getId3v1, kV1CannotOpen>},
    {"v1Genre", v1Genre},
    {"v1Comment", fetchV1<&S::comment>},
    {"v1Year", fetchV1<&S::year>},
    {"v1Album", fetchV1<&S::album>},
    {"v1Artist", fetchV1<&S::artist>},
    {"v1Title", fetchV1<&S::title>},
    {"v1Track", v1Track},
    {"generategenre", generateGenre},
    {"wv1Genre", setV1Genre},
    {"wv1Comment", setV1Comment},
    {"wv1Year", setV1<&S::year, kV1YearLimit>},
    {"wv1Album", setV1<&S::album, kV1TextLimit>},
    {"wv1Artist", setV1<&S::artist, kV1TextLimit>},
    {"wv1Title", setV1<&S::title, kV1TextLimit>},
    {"wv1Track", setV1Track},
    {"setid3v1", failsOnException<setId3v1, kV1IoFailed>},
    {"removeid3v1", failsOnException<removeId3v1Command, kV1IoFailed>},
    {"getid3v2", failsOnException<getId3v2, kV2CannotOpen>},
    {"v2Composersize", sizeV2<F::Composer>},
    {"v2OriginalArtistsize", sizeV2<F::OriginalArtist>},
    {"v2Copyrightsize", sizeV2<F::Copyright>},
    {"v2URLsize", sizeV2<F::URL>},
    {"v2Commentsize", sizeV2<F::Comment>},
    {"v2Genresize", sizeV2<F::Genre>},
    {"v2Yearsize", sizeV2<F::Year>},
    {"v2Albumsize", sizeV2<F::Album>},
    {"v2Artistsize", sizeV2<F::Artist>},
    {"v2Titlesize", sizeV2<F::Title>},
    {"v2Tracksize", sizeV2<F::Track>},
    {"v2EncodedBysize", sizeV2<F::EncodedBy>},
    {"v2EncodedBy", fetchV2<F::EncodedBy>},
    {"v2Track", fetchV2<F::Track>},
    {"v2Title", fetchV2<F::Title>},
    {"v2Artist", fetchV2<F::Artist>},
    {"v2Album", fetchV2<F::Album>},
    {"v2Year", fetchV2<F::Year>},
    {"v2Genre", fetchV2<F::Genre>},
    {"v2Comment", fetchV2<F::Comment>},
    {"v2URL", fetchV2<F::URL>},
    {"v2Copyright", fetchV2<F::Copyright>},
    {"v2OriginalArtist", fetchV2<F::OriginalArtist>},
    {"v2Composer", fetchV2<F::Composer>},
    {"v2cleanup", cleanupV2},
    {"wv2Track", setV2<F::Track>},
    {"wv2Title", setV2<F::Title>},
    {"wv2Artist", setV2<F::Artist>},
    {"wv2Album", setV2<F::Album>},
    {"wv2Year", setV2<F::Year>},
    {"wv2Genre", setV2<F::Genre>},
    {"wv2Comment", setV2<F::Comment>},
    {"wv2EncodedBy", setV2<F::EncodedBy>},
    {"wv2URL", setV2<F::URL>},
    {"wv2Copyright", setV2<F::Copyright>},
    {"wv2OriginalArtist", setV2<F::OriginalArtist>},
    {"wv2Composer", setV2<F::Composer>},
    {"setid3v2", failsOnException<setId3v2, kV2TempWriteFailed>},
    {"v2LeftOutsize", leftOutSize},
    {"v2LeftOut", fetchLeftOut},
    {"definetempfolder", defineTempFolder},
    {"remove_id3v2_tag", failsOnException<removeId3v2Command, kV2TempWriteFailed>},
};

}  // namespace

std::span<const TagCommand> tagCommands() { return kCommands; }

}  // namespace vek::tags
