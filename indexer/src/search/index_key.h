// Search keys: the one normalisation that the index builder applies to the
// texts of a track and the search applies to a query, and the keys the
// builder derives from a track.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::indexer {

// ASCII letters lower-cased and digits kept; every run of other characters
// (non-ASCII ones included) becomes one space, none at either end.
std::string normalize_key(std::string_view text);
// The distinct words of the normalised text, sorted bytewise, one space apart.
std::string sorted_words_key(std::string_view text);
// For 2 to 8 distinct words (sorted): "a b" for every pair a before b.
std::vector<std::string> word_pair_keys(std::string_view text);

struct TrackKeyTexts {
    std::string_view title;
    std::string_view artist;
    std::string_view provider;   // a provider code, or empty
    std::string_view mediaPath;  // the resolved media path
};

// The keys of one track in the order the builder adds them, each already
// normalised; a key may repeat and may be empty or one byte long (the
// builder drops those).
std::vector<std::string> track_keys(const TrackKeyTexts& track);

}  // namespace zarn::indexer
