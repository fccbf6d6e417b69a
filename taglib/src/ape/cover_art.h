// APEv2 pictures: binary items under the 21 cover-art keys, read as
// picture records, and the "__artwork" edit that replaces them.
#pragma once

#include <optional>
#include <vector>

#include "ape/ape_tag.h"
#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::ape {

struct ApePicture {
    uint8_t type = 0;
    structured::Value record;
    ApeItemRecord item;
};

std::optional<ApePicture> cover_art_key(const ApeItemRecord& item);
// In item order, each record's sourceIndex its position.
std::vector<ApePicture> pictures_of(const std::vector<ApeItemRecord>& items);

// True when the pictures changed (the item list then holds the new ones).
Outcome<bool> apply_artwork(const structured::Value& artwork, ApeTagRecord& tag);

}  // namespace tagsmith::ape
