/*
 * Answers questions about a tag's item list by scanning it in tag order. The text readers skip
 * items that are not text, while the presence test and removal go by kind alone.
 */
#include "media/media_tag.h"

#include <algorithm>

namespace tagsmith::media {

const char* tag_type_name(TagType type) {
    switch (type) {
        case TagType::Id3v2: return "Id3v2";
        case TagType::VorbisComments: return "VorbisComments";
        case TagType::RiffInfo: return "RiffInfo";
        case TagType::AiffText: return "AiffText";
        case TagType::Id3v1: return "Id3v1";
    }
    return "";
}

std::vector<std::string> MediaTag::texts(ItemKind kind) const {
    std::vector<std::string> found;
    for (const auto& item : items) {
        if (item.kind == kind && item.isText) found.push_back(item.text);
    }
    return found;
}

std::string MediaTag::first(ItemKind kind) const {
    for (const auto& item : items) {
        if (item.kind == kind && item.isText) return item.text;
    }
    return {};
}

// Counts items that are not text too, so this can be true while first() returns an empty string
// for the same kind.
bool MediaTag::has(ItemKind kind) const {
    return std::any_of(items.begin(), items.end(), [&](const TagItem& item) { return item.kind == kind; });
}

void MediaTag::remove(ItemKind kind) {
    std::erase_if(items, [&](const TagItem& item) { return item.kind == kind; });
}

}  // namespace tagsmith::media
