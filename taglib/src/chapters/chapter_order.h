// Chapter records in time order and their element identifiers, for the
// chapter repair review.
#pragma once

#include <vector>

#include "structured/value.h"

namespace tagsmith::chapters {

// Ascending by "startTime"; records starting together keep their order.
void order_by_start_time(std::vector<structured::Value>& records);

// Each record's "elementId" as it stands, or null; as long as the input.
std::vector<structured::Value> collect_element_ids(const std::vector<structured::Value>& records);

}  // namespace tagsmith::chapters
