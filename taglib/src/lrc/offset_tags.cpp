/*
 * Picks the valid offset tags out of a metadata list, running each entry through
 * validate_metadata_entry; anything but an array gives an empty list.
 */
#include "lrc/offset_tags.h"

#include "unicode/ascii_case.h"

namespace tagsmith::lrc {

std::vector<MetadataTag> collect_offset_tags(const structured::Value& metadata) {
    std::vector<MetadataTag> tags;
    if (!metadata.is_array()) return tags;
    for (const auto& entry : metadata) {
        auto tag = validate_metadata_entry(entry);
        if (tag && unicode::equalsIgnoringAsciiCase(tag->key, "offset")) tags.push_back(std::move(*tag));
    }
    return tags;
}

}  // namespace tagsmith::lrc
