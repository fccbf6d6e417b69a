// The JSON reader of tag-library requests: standard JSON into the ordered
// value model, with the request decoder's own failure texts ("expected
// value at line 1 column 1") and a nesting cap of 128 levels, so deep input
// cannot exhaust the stack. The input must already be valid UTF-8.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::structured {

enum class JsonTarget { AnyValue, Object };

class JsonReader {
public:
    static constexpr int kMaxDepth = 128;

    static Outcome<Value> read(std::string_view text, JsonTarget target = JsonTarget::AnyValue);
};

}  // namespace tagsmith::structured
