// Placeholder until the tag engine lands: every tag keyword is known and
// answers 0.
#include "engine/tags/tag_commands.h"

namespace vek::tags {
namespace {

int32_t answerZero(intptr_t, intptr_t, intptr_t) { return 0; }

constexpr TagCommand kCommands[] = {
    {"getid3v1", answerZero},        {"v1Genre", answerZero},
    {"v1Comment", answerZero},       {"v1Year", answerZero},
    {"v1Album", answerZero},         {"v1Artist", answerZero},
    {"v1Title", answerZero},         {"v1Track", answerZero},
    {"generategenre", answerZero},   {"wv1Genre", answerZero},
    {"wv1Comment", answerZero},      {"wv1Year", answerZero},
    {"wv1Album", answerZero},        {"wv1Artist", answerZero},
    {"wv1Title", answerZero},        {"wv1Track", answerZero},
    {"setid3v1", answerZero},        {"removeid3v1", answerZero},
    {"getid3v2", answerZero},        {"v2Composersize", answerZero},
    {"v2OriginalArtistsize", answerZero}, {"v2Copyrightsize", answerZero},
    {"v2URLsize", answerZero},       {"v2Commentsize", answerZero},
    {"v2Genresize", answerZero},     {"v2Yearsize", answerZero},
    {"v2Albumsize", answerZero},     {"v2Artistsize", answerZero},
    {"v2Titlesize", answerZero},     {"v2Tracksize", answerZero},
    {"v2EncodedBysize", answerZero}, {"v2EncodedBy", answerZero},
    {"v2Track", answerZero},         {"v2Title", answerZero},
    {"v2Artist", answerZero},        {"v2Album", answerZero},
    {"v2Year", answerZero},          {"v2Genre", answerZero},
    {"v2Comment", answerZero},       {"v2URL", answerZero},
    {"v2Copyright", answerZero},     {"v2OriginalArtist", answerZero},
    {"v2Composer", answerZero},      {"v2cleanup", answerZero},
    {"wv2Track", answerZero},        {"wv2Title", answerZero},
    {"wv2Artist", answerZero},       {"wv2Album", answerZero},
    {"wv2Year", answerZero},         {"wv2Genre", answerZero},
    {"wv2Comment", answerZero},      {"wv2EncodedBy", answerZero},
    {"wv2URL", answerZero},          {"wv2Copyright", answerZero},
    {"wv2OriginalArtist", answerZero}, {"wv2Composer", answerZero},
    {"setid3v2", answerZero},        {"definetempfolder", answerZero},
    {"remove_id3v2_tag", answerZero},
};

}  // namespace

std::span<const TagCommand> tagCommands() { return kCommands; }

}  // namespace vek::tags
