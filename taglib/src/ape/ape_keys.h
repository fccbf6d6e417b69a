// The APEv2 keys of the 22 fields and of the 21 cover-art items, the names
// custom edits may not use, and the item list operations, all matching keys
// without regard to ASCII letter case.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ape/ape_tag.h"

namespace tagsmith::ape {

struct ApeField {
    std::string_view name;
    std::string_view key;
    bool multiple;
};

const std::array<ApeField, 22>& field_table();
std::string_view field_key(std::string_view field);

// Indexed by picture type 0-20.
const std::array<std::string_view, 21>& cover_art_keys();
std::optional<uint8_t> cover_art_type(std::string_view key);

// The 115 names in listing order, duplicates kept.
std::span<const std::string_view> reserved_custom_names();
bool is_reserved_custom_name(std::string_view name);

bool keys_match(std::string_view left, std::string_view right);
const ApeItemRecord* find_item(const std::vector<ApeItemRecord>& items, std::string_view key);
void remove_items(std::vector<ApeItemRecord>& items, std::string_view key);

// Values split at zero bytes; none for a binary item.
std::vector<std::string> item_values(const ApeItemRecord& item);

}  // namespace tagsmith::ape
