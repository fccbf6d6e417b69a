/*
 * Filters a pair list that is taken by value and returned, so a caller can move its list in and
 * assign the result back.
 */
#include "media/pair_filters.h"

#include <algorithm>

#include "media/generic_keys.h"
#include "unicode/ascii_case.h"

namespace tagsmith::media {

std::vector<TextPair> drop_pairs_named(std::vector<TextPair> pairs, std::string_view name) {
    std::erase_if(pairs, [&](const TextPair& pair) { return unicode::equalsIgnoringAsciiCase(pair.name, name); });
    return pairs;
}

std::vector<TextPair> drop_vorbis_pairs_for_key(std::vector<TextPair> pairs, std::string_view genericKey) {
    // The presence of a key is tested first, so genericKeyName is asked only about names that have
    // one.
    std::erase_if(pairs, [&](const TextPair& pair) { return hasGenericKey(pair.name) && genericKeyName(pair.name) == genericKey; });
    return pairs;
}

}  // namespace tagsmith::media
