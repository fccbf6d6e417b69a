// The generic GCF reader: GCF text back into a JSON value. It reads
// everything the writer produces and names the first fault it meets
// ("count_mismatch: declared 3, got 2"); it also takes grouped sections,
// deferred counts and the graph profile (see the notes atop the source).
// Arrays and objects nest at most 128 levels, like the JSON reader, so deep
// input cannot exhaust the stack; what table rows repeat is bounded by the
// largest decoded JSON any caller takes, so short input cannot exhaust memory.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::gcf {

class GcfReader {
public:
    static constexpr int kMaxDepth = 128;

    static Outcome<structured::Value> read(std::string_view text);
};

}  // namespace tagsmith::gcf
