// The time-offset tags of an LRC document's metadata list.
#pragma once

#include <vector>

#include "lrc/metadata_entry.h"
#include "structured/value.h"

namespace tagsmith::lrc {

// The entries that pass validate_metadata_entry and whose key is "offset" in
// any ASCII letter case, in list order; refused entries are passed over.
std::vector<MetadataTag> collect_offset_tags(const structured::Value& metadata);

}  // namespace tagsmith::lrc
