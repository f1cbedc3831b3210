// The twelve ID3v2 fields in the engine's store order, as the control names
// them in its commands ("wv2Composer", "v2Composersize", ...): the order in
// which the control sets and fetches them, which the tests assert.
#pragma once

#include <array>

namespace vek::test {

inline constexpr std::array<const char*, 12> kV2StoreOrder = {"Composer",  "OriginalArtist", "Copyright", "URL",
                                                              "EncodedBy", "Comment",        "Genre",     "Year",
                                                              "Album",     "Artist",         "Title",     "Track"};

}  // namespace vek::test
