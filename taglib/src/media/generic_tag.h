// One tag of the general audio tag reader in a reader-neutral form: its
// items under their generic key names and its pictures, in stored order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/bytes.h"

namespace tagsmith::media {

enum class ItemValueKind { Text, Locator, Binary };

struct GenericItem {
    std::string key;  // a generic key name (generic_keys.h)
    ItemValueKind kind = ItemValueKind::Text;
    std::string text;  // the value when kind is Text
};

enum class PictureMimeKind { None, Png, Jpeg, Tiff, Bmp, Gif, Other };

struct GenericPicture {
    PictureMimeKind mimeKind = PictureMimeKind::None;
    std::string otherMime;  // the reader's stored MIME text when mimeKind is Other
    uint8_t type = 0;       // as an ID3v2 picture type
    std::string description;
    Bytes data;
};

struct GenericTag {
    std::vector<GenericItem> items;
    std::vector<GenericPicture> pictures;
};

}  // namespace tagsmith::media
