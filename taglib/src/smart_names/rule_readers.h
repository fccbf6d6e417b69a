// Reading the smart rename rules: texts, flags and bounded counts, each
// with its default when missing and a refusal that names the key.
#pragma once

#include <cstdint>
#include <string_view>

#include "failure/outcome.h"
#include "structured/value.h"

namespace tagsmith::smart_names {

// Every key of rules is one of the 24 rule keys.
bool check_rule_keys(const structured::Value& rules);

// At most 512 bytes without controls; "" when missing. The view points into rules.
Outcome<std::string_view> read_text_rule(const structured::Value& rules, std::string_view key);
// false when missing.
Outcome<bool> read_flag_rule(const structured::Value& rules, std::string_view key);
// A whole nonnegative number up to bound; fallback when missing. Also reads
// the request's "index".
Outcome<uint64_t> read_count_rule(const structured::Value& rules, std::string_view key, uint64_t fallback,
                                  uint64_t bound);

}  // namespace tagsmith::smart_names
