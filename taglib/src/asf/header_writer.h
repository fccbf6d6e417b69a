// The Header object rebuilt from its tree, within the reader's limits.
// Attribute records are written from their stored bytes, so an unchanged
// tree gives back the bytes read.
#pragma once

#include <vector>

#include "asf/asf_object.h"
#include "failure/outcome.h"

namespace tagsmith::asf {

Outcome<Bytes> build_header(const AsfHeader& header);

Outcome<Bytes> serialize_objects(const std::vector<AsfObject>& objects);

uint64_t count_entries(const std::vector<AsfObject>& objects);

}  // namespace tagsmith::asf
