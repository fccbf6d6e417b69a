// One tag of a media file in the item-kind model of the media adapter:
// items of item kinds in tag order and pictures. Each native tag (ID3v2
// frames, Vorbis comments, RIFF INFO, AIFF text, ID3v1) is read into it,
// edited through it, and written back from the kinds that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "media/item_kind.h"

namespace tagsmith::media {

enum class TagType { Id3v2, VorbisComments, RiffInfo, AiffText, Id3v1 };

const char* tag_type_name(TagType type);

struct TagItem {
    ItemKind kind = ItemKind::Unknown;
    std::string native;  // the native name of an Unknown item
    bool isText = true;
    std::string text;
};

struct Picture {
    uint8_t type = 0;
    std::string mime;  // empty when the tag names none
    std::string description;
    Bytes data;

    bool operator==(const Picture&) const = default;
};

struct MediaTag {
    TagType type = TagType::Id3v2;
    std::vector<TagItem> items;
    std::vector<Picture> pictures;

    std::vector<std::string> texts(ItemKind kind) const;
    // The first text, or empty.
    std::string first(ItemKind kind) const;
    bool has(ItemKind kind) const;
    void remove(ItemKind kind);
    void add(ItemKind kind, std::string text) { items.push_back({kind, {}, true, std::move(text)}); }
};

}  // namespace tagsmith::media
