// DSF inspection and edits: the rich document of the tag at the metadata
// pointer with the DSF keys, and the in-place rewrite of that tag with the
// head's total size and pointer patched. The entry, dsf::apply_edits, is
// declared with the other container entries (media/native_modules.h).
#pragma once

#include "dsf/dsf_layout.h"
#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::dsf {

Outcome<structured::Value> inspect(const DsfLayout& layout);

}  // namespace tagsmith::dsf
