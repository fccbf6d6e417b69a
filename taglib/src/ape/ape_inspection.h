// The APEv2 form of the inspection document, built from the item list.
#pragma once

#include <string_view>
#include <vector>

#include "ape/ape_tag.h"
#include "structured/value.h"

namespace tagsmith::ape {

// {"key", "value", "readOnly"} per item, for the first limit items.
std::vector<structured::Value> items_json(const std::vector<ApeItemRecord>& items, size_t limit);

structured::Value inspect(const ApeTagRecord& tag, std::string_view format);

}  // namespace tagsmith::ape
