// The soundness of a chapter graph: every table of contents ("toc") names
// its children by element ID; IDs are unique across chapters and tables, at
// most one table is top-level, children exist and nothing reaches itself.
#pragma once

#include <vector>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::chapters {

// The first problem found, in three passes: identities, children, cycles.
Status validate_graph(const std::vector<structured::Value>& records);

}  // namespace tagsmith::chapters
